// The deciphered headphone list the service sends, and the library file names the program
// derives from each of its models.
#include "FuzzTarget.h"
#include "service/HeadphoneResource.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    HeadphoneResourceParserCSV parser;
    const auto list = parser.readNewList (reinterpret_cast<const char*> (data), size);

    for (const auto& model : list.models)
        (void) model.getLibraryName();

    return 0;
}
