#include "engine/TalvorProcessor.h"
#include "panels/ModulePresets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <optional>
#include <string>

// The preset names of a rack full of oscillators, as the editor timer brings them up to
// date every 15th tick: each shown module matched against the built-in presets and the
// user's own presets of its type. The user has twelve presets of the type, none of which
// the modules match, so every file is considered on every pass.

namespace
{
struct UserPresetHome
{
    juce::File home = juce::File::createTempFile ("preset-refresh-bench");
    std::optional<std::string> previousHome;

    UserPresetHome()
    {
        if (const char* old = std::getenv ("HOME"))
            previousHome = old;
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        TalvorProcessor processor;
        for (int i = 0; i < 12; ++i)
        {
            auto values = processor.getModuleParameterValues ("osc1");
            for (auto& [suffix, value] : values)
                if (suffix == ".timbre")
                    value = 0.5f + 0.25f * static_cast<float> (i);
            writeModulePreset ("osc", "Mine " + juce::String (i), values);
        }
    }

    ~UserPresetHome()
    {
        if (previousHome)
            ::setenv ("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv ("HOME");
        home.deleteRecursively();
    }
};
} // namespace

static void BM_PresetNameRefresh (benchmark::State& state)
{
    UserPresetHome presets;
    TalvorProcessor processor;
    processor.applyParameterValues ("osc1", { { ".timbre", 9.9f } });

    int custom = 0;
    for (auto _ : state)
        for (int i = 1; i <= 24; ++i)
            custom += matchingPresetName (processor, "osc" + juce::String (i), "osc") == "Custom" ? 1 : 0;

    benchmark::DoNotOptimize (custom);
    state.counters["modules"] = 24;
}
BENCHMARK (BM_PresetNameRefresh)->Unit (benchmark::kMillisecond);
