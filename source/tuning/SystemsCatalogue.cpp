#include "tuning/SystemsCatalogue.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace mt
{

namespace
{
    const SystemInfo catalogue[numSystems] = {
        { "Gleichstufig (frei)", "Periode in gleich große Schritte geteilt: 12 = normales Klavier, 24 = Vierteltöne, 5 oder 7 = makrotonal" },
        { "Reine Stimmung (5-Limit)", "Ptolemäisch-reine Intervalle aus 2, 3 und 5: schwebungsfreie Terzen und Quinten in C" },
        { "Pythagoräisch", "Nur aus reinen Quinten (3/2) gebaut: strahlende Quinten, scharfe Terzen" },
        { "Mitteltönig (¼-Komma)", "Renaissance: reine große Terzen, dafür eine Wolfsquinte" },
        { "Werckmeister III", "Barocke wohltemperierte Stimmung (1691): jede Tonart klingt anders" },
        { "Kirnberger III", "Wohltemperiert nach Bachs Schüler Kirnberger, reine Terz C–E" },
        { "Vallotti", "Wohltemperiert mit sechs gleich verkleinerten Quinten (18. Jh.)" },
        { "Naturtonreihe 8–16", "Obertöne 8 bis 16 als Tonleiter: 7. und 11. Naturton deutlich neben dem Klavier" },
        { "Naturtonreihe 16–32", "Obertöne 16 bis 32: sechzehn ungleiche Schritte, oben immer enger" },
        { "Untertonreihe 16–8", "Spiegelbild der Naturtonreihe: Untertöne 16/16 bis 16/8" },
        { "Partch 43", "Harry Partchs 43-tönige reine Tonleiter (11-Limit)" },
        { "Bohlen-Pierce (rein)", "13 reine Stufen in der Duodezime 3/1 statt der Oktave" },
        { "Bohlen-Pierce (13 ED3)", "Duodezime 3/1 in 13 gleiche Schritte zu 146,3 ct" },
        { "Carlos Alpha", "Wendy Carlos: ohne Oktave, gleiche Schritte zu 78,0 ct" },
        { "Carlos Beta", "Wendy Carlos: ohne Oktave, gleiche Schritte zu 63,8 ct" },
        { "Carlos Gamma", "Wendy Carlos: ohne Oktave, gleiche Schritte zu 35,1 ct" },
        { "Slendro", "Gamelan, fünf fast gleich große Schritte (Mittelwerte javanischer Instrumente)" },
        { "Pelog", "Gamelan, sieben ungleiche Schritte (Mittelwerte javanischer Instrumente)" },
        { "Maqam Rast", "Arabisch: Terz und Septime einen Viertelton tiefer" },
        { "Maqam Bayati", "Arabisch: zweite Stufe einen Viertelton tiefer" },
        { "22 Shruti", "Indische Teilung der Oktave in 22 Shrutis (reine Verhältnisse)" },
        { "Safi al-Din (17)", "Persisch-arabische 17-Ton-Leiter aus reinen Quinten (13. Jh.)" },
        { "Goldene Stufen (φ)", "Makrotonal: jeder Schritt ist das Verhältnis des goldenen Schnitts, 833,1 ct" },
        { "Scala-Datei", "Eigene Tonleiter aus einer .scl-Datei (Scala-Archiv: über 5000 Stimmungen)" },
        { "Eigene (bearbeitet)", "Von dir bearbeitete Stufen: Doppelklick auf eine Taste der Stufenleiste" },
    };

    using Ratio = std::pair<int, int>;

    std::vector<double> fromRatios (std::initializer_list<Ratio> ratios)
    {
        std::vector<double> values;
        values.reserve (ratios.size());
        for (auto [p, q] : ratios)
            values.push_back (ratioToCents (p, q));
        return values;
    }

    constexpr double twelfthCents = 1901.9550008653873;
}

double ratioToCents (double p, double q)
{
    return 1200.0 * std::log2 (p / q);
}

SystemInfo systemInfo (System system)
{
    return catalogue[std::clamp ((int) system, 0, numSystems - 1)];
}

std::vector<double> builtInScale (System system)
{
    switch (system)
    {
        case System::justFiveLimit: return fromRatios ({ { 16, 15 }, { 9, 8 }, { 6, 5 }, { 5, 4 }, { 4, 3 }, { 45, 32 }, { 3, 2 }, { 8, 5 }, { 5, 3 }, { 9, 5 }, { 15, 8 }, { 2, 1 } });
        case System::pythagorean: return fromRatios ({ { 256, 243 }, { 9, 8 }, { 32, 27 }, { 81, 64 }, { 4, 3 }, { 729, 512 }, { 3, 2 }, { 128, 81 }, { 27, 16 }, { 16, 9 }, { 243, 128 }, { 2, 1 } });
        case System::meantoneQuarterComma: return { 76.049, 193.157, 310.265, 386.314, 503.422, 579.471, 696.578, 772.627, 889.735, 1006.843, 1082.892, 1200 };
        case System::werckmeister3: return { 90.225, 192.18, 294.135, 390.225, 498.045, 588.27, 696.09, 792.18, 888.27, 996.09, 1092.18, 1200 };
        case System::kirnberger3: return { 90.225, 193.157, 294.135, 386.314, 498.045, 590.224, 696.578, 792.18, 889.735, 996.09, 1088.269, 1200 };
        case System::vallotti: return { 94.135, 196.09, 298.045, 392.18, 501.955, 592.18, 698.045, 796.09, 894.135, 998.045, 1090.225, 1200 };
        case System::harmonics8to16: return fromRatios ({ { 9, 8 }, { 10, 8 }, { 11, 8 }, { 12, 8 }, { 13, 8 }, { 14, 8 }, { 15, 8 }, { 16, 8 } });
        case System::harmonics16to32:
        {
            std::vector<double> values;
            for (int k = 1; k <= 16; ++k)
                values.push_back (ratioToCents (16 + k, 16));
            return values;
        }
        case System::subharmonics16to8: return fromRatios ({ { 16, 15 }, { 16, 14 }, { 16, 13 }, { 16, 12 }, { 16, 11 }, { 16, 10 }, { 16, 9 }, { 16, 8 } });
        case System::partch43: return fromRatios ({ { 81, 80 }, { 33, 32 }, { 21, 20 }, { 16, 15 }, { 12, 11 }, { 11, 10 }, { 10, 9 }, { 9, 8 }, { 8, 7 }, { 7, 6 },
                                                    { 32, 27 }, { 6, 5 }, { 11, 9 }, { 5, 4 }, { 14, 11 }, { 9, 7 }, { 21, 16 }, { 4, 3 }, { 27, 20 }, { 11, 8 },
                                                    { 7, 5 }, { 10, 7 }, { 16, 11 }, { 40, 27 }, { 3, 2 }, { 32, 21 }, { 14, 9 }, { 11, 7 }, { 8, 5 }, { 18, 11 },
                                                    { 5, 3 }, { 27, 16 }, { 12, 7 }, { 7, 4 }, { 16, 9 }, { 9, 5 }, { 20, 11 }, { 11, 6 }, { 15, 8 }, { 40, 21 },
                                                    { 64, 33 }, { 160, 81 }, { 2, 1 } });
        case System::bohlenPierceJust: return fromRatios ({ { 27, 25 }, { 25, 21 }, { 9, 7 }, { 7, 5 }, { 75, 49 }, { 5, 3 }, { 9, 5 }, { 49, 25 }, { 15, 7 }, { 7, 3 }, { 63, 25 }, { 25, 9 }, { 3, 1 } });
        case System::bohlenPierceEqual:
        {
            std::vector<double> values;
            for (int k = 1; k <= 13; ++k)
                values.push_back (k * twelfthCents / 13);
            return values;
        }
        case System::carlosAlpha: return { 77.965 };
        case System::carlosBeta: return { 63.833 };
        case System::carlosGamma: return { 35.099 };
        case System::slendro: return { 231, 474, 717, 955, 1200 };
        case System::pelog: return { 120, 258, 539, 675, 785, 943, 1200 };
        case System::maqamRast: return { 200, 350, 500, 700, 900, 1050, 1200 };
        case System::maqamBayati: return { 150, 300, 500, 700, 800, 1000, 1200 };
        case System::shruti22: return fromRatios ({ { 256, 243 }, { 16, 15 }, { 10, 9 }, { 9, 8 }, { 32, 27 }, { 6, 5 }, { 5, 4 }, { 81, 64 }, { 4, 3 }, { 27, 20 }, { 45, 32 },
                                                    { 729, 512 }, { 3, 2 }, { 128, 81 }, { 8, 5 }, { 5, 3 }, { 27, 16 }, { 16, 9 }, { 9, 5 }, { 15, 8 }, { 243, 128 }, { 2, 1 } });
        case System::safiAlDin17: return { 90.225, 180.45, 203.91, 294.135, 384.36, 407.82, 498.045, 588.27, 678.495, 701.955, 792.18, 882.405, 905.865, 996.09, 1086.315, 1176.54, 1200 };
        case System::goldenSteps: return { 833.0902963567409 };
        case System::equalFree:
        case System::scalaFile:
        case System::customEdited:
        default: return {};
    }
}

} // namespace mt
