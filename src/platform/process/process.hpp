// The process's argument vector, available anywhere after start-up.
#pragma once
