/*
 * Gathers views of the ten places, then tests them one by one; a broken rule is reported and the
 * scan goes on, so one place can give several reports.
 */
#include "builtins/highscore/highscore_integrity.h"

#include "base/integrity/integrity_check.h"

#include <cstring>

void HighScore_CheckIntegrity(IntegrityReport& report) {
    // The views point at the table's own names, so it must not change before the check ends.
    HighScorePlaceView places[kHighScorePlaces];
    for (int32_t place = 1; place <= kHighScorePlaces; ++place)
        places[place - 1] = HighScore_PlaceView(place);
    HighScore_CheckPlaces(report, places, HighScore_KeptInOrder());
}

void HighScore_CheckPlaces(IntegrityReport& report, const HighScorePlaceView (&places)[kHighScorePlaces], bool inOrder) {
    for (int32_t i = 0; i < kHighScorePlaces; ++i) {
        const HighScorePlaceView& entry = places[i];
        if (entry.name != nullptr) {
            if (entry.name->size() > kHighScoreNameMax)
                report.Broken(i + 1, "name of %zu bytes is longer than %u", entry.name->size(), kHighScoreNameMax);
            if (std::memchr(entry.name->data(), 0, entry.name->size()) != nullptr)
                report.Broken(i + 1, "name holds a zero byte");
        }
        // Equal values pass. Of 50, 70, 60 only place 2 is reported: 60 is compared with 70.
        if (inOrder && i > 0 && entry.value > places[i - 1].value)
            report.Broken(i + 1, "value %d is above the value %d of the place before it", entry.value,
                          places[i - 1].value);
    }
}
