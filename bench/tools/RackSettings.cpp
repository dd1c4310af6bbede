// Writes one rack of the benchmark set (DiceRacks.h) into the stand-alone program's saved
// settings, as the program leaves them at quit: the whole state of the processor with the
// flow mode and the finish the run should show, the JACK output of a server on this machine
// and the window's size. The program started with that settings file opens the rack as a
// user who saved it finds it. Used by scripts/measure-standalone.sh.
//
//   marrowind_rack_settings <settings file> <rack index> <flow mode 0..2> <finish 0..16> [width height]

#include "DiceRacks.h"

#include <iostream>

using namespace marrowind::bench;

namespace
{
int usage()
{
    std::cerr << "usage: marrowind_rack_settings <settings file> <rack index> <flow mode 0..2> <finish 0..16> [width height]\n"
              << "racks:\n";
    for (size_t i = 0; i < diceRacks().size(); ++i)
        std::cerr << "  " << i << "  " << diceRacks()[i].name << "\n";
    return 2;
}

/** The audio device set-up the wrapper restores: the outputs of a JACK server's system
    client, at the server's rate and block. */
std::unique_ptr<juce::XmlElement> jackSetup()
{
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    setup->setAttribute ("deviceType", "JACK");
    setup->setAttribute ("audioOutputDeviceName", "system");
    setup->setAttribute ("audioInputDeviceName", "");
    setup->setAttribute ("audioDeviceRate", 48000.0);
    setup->setAttribute ("audioDeviceBufferSize", 512);
    return setup;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 5 && argc != 7)
        return usage();

    const juce::File settingsFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int rackIndex = juce::String (argv[2]).getIntValue();
    const int flowMode = juce::String (argv[3]).getIntValue();
    const int finish = juce::String (argv[4]).getIntValue();

    if (rackIndex < 0 || rackIndex >= (int) diceRacks().size() || flowMode < 0 || flowMode > 2 || finish < 0 || finish > 16)
        return usage();

    juce::ScopedJuceInitialiser_GUI gui;
    TalvorProcessor processor;

    if (! makeRack (processor, diceRacks()[(size_t) rackIndex]))
    {
        std::cerr << "the dense rack could not be loaded from " << denseRackFile().getFullPathName() << "\n";
        return 1;
    }

    // As the user left it: not a first run, the zoom the editor fits to the window.
    auto state = processor.getParameterState().state;
    state.setProperty ("opened", true, nullptr);
    state.removeProperty ("zoom", nullptr);
    state.setProperty ("flowMode", flowMode, nullptr);
    state.setProperty ("flow", flowMode != 0, nullptr);
    state.setProperty ("theme", finish, nullptr);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    juce::PropertiesFile::Options options;
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.deleteFile();
    juce::PropertiesFile settings (settingsFile, options);
    settings.setValue ("filterState", blob.toBase64Encoding());
    settings.setValue ("audioSetup", jackSetup().get());

    if (argc == 7)
    {
        settings.setValue ("windowWidth", juce::String (argv[5]).getIntValue());
        settings.setValue ("windowHeight", juce::String (argv[6]).getIntValue());
    }

    if (! settings.save())
    {
        std::cerr << "could not write " << settingsFile.getFullPathName() << "\n";
        return 1;
    }

    std::cout << diceRacks()[(size_t) rackIndex].name << ": " << processor.getGraph().getCables().size() << " cables, "
              << processor.getCabinetModuleKeys().size() << " modules in " << processor.getCabinetSize() << " spaces\n";
    return 0;
}
