// Opening an address in the user's default web browser.
#pragma once
