#include "argparse.hpp"
