/*
 * Prints, for models 0 to 12 at three notes and three timbres, how much of one second of a 96 kHz
 * voice's spectrum lies off the harmonic series; it only prints and asserts nothing.
 */
#include "modules/atlas/AtlasVoice.h"
#include "support/RenderHarness.h"
#include <gtest/gtest.h>
#include <cstdio>
using namespace talvor;
using namespace marrowind::test;
TEST (ZzScratch, Alias)
{
    for (int model = 0; model <= 12; ++model)
      for (float note : { 60.0f, 84.0f, 100.0f })
      for (float tim : { 0.1f, 0.5f, 0.9f })
    {
        auto v = AtlasVoice::create();
        v->prepare (96000.0);
        std::vector<float> x;
        for (int i = 0; i < 96000; ++i) x.push_back (v->processSample (note, tim, 0.3f, model, false));
        auto m = magnitudeSpectrum (x, 16, 8000);
        double f0 = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        double binHz = 96000.0 / 65536.0, harm = 0, other = 0;
        for (size_t k = 2; k < m.size(); ++k) {
            double f = k * binHz; double r = f / f0; double near = std::abs (r - std::round (r)) * f0;
            // allow sub-octaves for models 5/6 and detunes for triple: just count near-harmonics of f0/4
            double r4 = f / (f0/4); double near4 = std::abs (r4 - std::round (r4)) * f0/4;
            // A bin counts as harmonic when it lies within 8 Hz of a multiple of f0. For models 5,
            // 6 and 9 and up the grid is f0/4 instead, so at note 60 (about 261.6 Hz) multiples of
            // about 65.4 Hz are accepted.
            if ((model==5||model==6||model>=9) ? near4 < 8 : near < 8) harm += m[k]*m[k]; else other += m[k]*m[k];
        }
        // The 1e-30 keeps the logarithm finite when no energy falls off the grid.
        printf ("model %2d note %3.0f timbre %.1f: rms %.3f peak %.3f nonharmonic %.1f dB\n", model, note, tim, rms (x, 8000), peak (x, 8000), 10*std::log10 (other / harm + 1e-30));
    }
}
