// Storing a game in a file and restoring it.
#include "zel_internal.h"
