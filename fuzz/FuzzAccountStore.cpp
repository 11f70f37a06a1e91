// The deciphered user bank: read as the store reads it, then every record as the interface and
// the factory presets read them.
#include "FuzzTarget.h"
#include "FuzzSupport.h"

#include "storage/PersistenceManager.h"
#include "storage/UntrustedData.h"
#include "service/ComboBoxPersistenceManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static corvex::ComboBoxPersistenceManager store (sonoveil::fuzz::useOwnProgramFolder()
                                                         .getChildFile ("bank").getFullPathName());

    const auto bank = PersistenceManager::readBankData (data, size);

    for (const auto& record : bank)
    {
        corvex::UserData user;
        store.loadData (record, user);
        (void) sonoveil::parseStoredXml (record.getProperty ("userPrograms").toString());
    }

    return 0;
}
