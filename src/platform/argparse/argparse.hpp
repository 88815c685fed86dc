// A small parser for flag-only commands, with help, version and usage-error rendering.
#pragma once
