/*
 * Adds the sampling rate, then the buffer size, as creator arguments.
 */
#include "catalogue/standard_arguments.h"

void add_standard_pair(KYTModuleTypeFill* type)
{
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
}
