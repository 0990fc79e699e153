#pragma once
// File and product version of the program.
#define TRAMOVIX_VERSION_STRING "1.0.0.0"
