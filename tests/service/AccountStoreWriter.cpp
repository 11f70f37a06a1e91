// A second process for the account-store tests: adds users to a bank one save at a time, as
// another plug-in instance or the application would, while the test's other writer does the same.
#include "service/ComboBoxPersistenceManager.h"
#include "identity/platform/MachineId.h"

#include <cstdlib>
#include <random>
#include <thread>

int main (int argc, char** argv)
{
    if (argc != 5)
        return 2;

    // The tests' fixed machine, so that both processes share the device key.
    sonoveil::platform::setPlatformUUIDProvider ([uuid = juce::String (argv[4])] { return uuid; });

    corvex::ComboBoxPersistenceManager store { juce::String (argv[1]) };
    const juce::String prefix (argv[2]);
    const int count = std::atoi (argv[3]);
    std::mt19937 random ((unsigned) std::hash<std::string>() (argv[2]));

    for (int i = 0; i < count; ++i)
    {
        store.createData (prefix + juce::String (i) + "@example.com", true);
        std::this_thread::sleep_for (std::chrono::microseconds (random() % 3000));
    }

    return 0;
}
