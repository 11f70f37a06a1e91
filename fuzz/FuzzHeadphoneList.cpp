// The deciphered headphone list the service sends.
#include "service/HeadphoneResource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    HeadphoneResourceParserCSV parser;
    const auto list = parser.readNewList (reinterpret_cast<const char*> (data), size);
    (void) list;
    return 0;
}
