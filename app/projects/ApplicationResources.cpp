/*
 * Holds the single pointer to the program's shared resources.
 */
#include "ApplicationResources.h"

ApplicationResourceInfo* AppResources = nullptr;
