#include "browser.hpp"
