// Doubles printed through the engine's serializer against json-c's own default printing of the same
// number, byte for byte, in each form the engine prints and under JSON_C_TO_STRING_NOZERO.
#include "builtins/json/json_double.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Takes over the caller's reference to json. The text json-c returns belongs to the object, so it
// is copied before the put that may free it.
std::string Printed(json_object* json, int flags) {
    std::string text = json_object_to_json_string_ext(json, flags);
    json_object_put(json);
    return text;
}

// Builds the same list at each call: chosen edge cases, regular sweeps, then random numbers from a
// fixed seed, so a difference found once can be found again.
std::vector<double> Numbers() {
    // Holds both zeros, the smallest and largest magnitudes, the values that are not finite, and
    // neighbours of 1e17, where printing with 17 significant digits changes to an exponent. Some
    // literals have no exact double: 9007199254740993.0 is stored as 9007199254740992.
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   0.1,
                                   0.5,
                                   1.5,
                                   -2.25,
                                   100.0,
                                   1e15,
                                   1e16,
                                   1e17,
                                   123456789012345678.0,
                                   1e21,
                                   1e22,
                                   1e-5,
                                   1e-4,
                                   1.0 / 3,
                                   2.0 / 3,
                                   0.125,
                                   5e-324,
                                   2.2250738585072014e-308,
                                   1.7976931348623157e308,
                                   -1e300,
                                   4503599627370496.5,
                                   9007199254740993.0,
                                   2147483647.0,
                                   5000000000.0,
                                   -5000000000.0,
                                   99999999999999984.0,
                                   -99999999999999984.0,
                                   -1e17,
                                   std::nan(""),
                                   INFINITY,
                                   -INFINITY};
    for (int exponent = -30; exponent <= 30; ++exponent) {
        numbers.push_back(std::pow(10.0, exponent));
        numbers.push_back(3.0 * std::pow(10.0, exponent));
    }
    // The products carry rounding errors that need all 17 digits, such as 3 * 0.1, which is
    // 0.30000000000000004.
    for (int i = 0; i < 200; ++i)
        numbers.push_back(i * 0.1);
    for (int i = -100; i <= 100; ++i)
        numbers.push_back(i);
    std::mt19937_64 random(63);
    for (int i = 0; i < 3000; ++i) {
        // Random bits read as a double reach any sign and exponent. Infinities and NaNs are left
        // out here, as the fixed list has them.
        uint64_t bits = random();
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        if (std::isfinite(number)) numbers.push_back(number);
        // Sevenths rarely end in binary, so these fill the mantissa at moderate sizes, scaled by
        // 2^-40 to 2^39.
        numbers.push_back(
            std::ldexp(static_cast<double>(random() % 1000000) / 7, static_cast<int>(random() % 80) - 40));
        // Whole numbers from -1000000 to 1000000, scaled by 2^-32 to 2^47, give short fractions
        // and large whole values. The remainder is made signed before the subtraction, which would
        // otherwise wrap below zero.
        numbers.push_back(std::ldexp(static_cast<double>(static_cast<int64_t>(random() % 2000001) - 1000000),
                                     static_cast<int>(random() % 80) - 32));
    }
    return numbers;
}

TEST(JsonDouble, PrintsAsJsonCsDefaultDoes) {
    for (const int flags : {JSON_C_TO_STRING_PLAIN, JSON_C_TO_STRING_SPACED, JSON_C_TO_STRING_PRETTY,
                            JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOZERO}) {
        // Counts all differences but prints only the first ten for each flag set; the check after
        // the loop reports the total.
        int differences = 0;
        for (const double number : Numbers()) {
            const std::string expected = Printed(json_object_new_double(number), flags);
            const std::string printed = Printed(Json_NewDouble(number), flags);
            if (printed != expected && ++differences <= 10)
                ADD_FAILURE() << "flags " << flags << ": " << printed << " where json-c prints " << expected;
        }
        EXPECT_EQ(differences, 0) << "flags " << flags;
    }
}

// A container prints its members through their own serializers, so this covers a double directly
// in an object and one in a nested array.
TEST(JsonDouble, PrintsInsideContainersAsJsonCsDefaultDoes) {
    json_object* expected = json_object_new_object();
    json_object* printed = json_object_new_object();
    json_object* list = json_object_new_array();
    json_object_array_add(list, json_object_new_double(0.25));
    json_object_object_add(expected, "a", json_object_new_double(-0.0));
    // Adding hands the list over to the object, so the variable can be used again for the second
    // tree, and the put in Printed frees each tree whole.
    json_object_object_add(expected, "b", list);
    list = json_object_new_array();
    json_object_array_add(list, Json_NewDouble(0.25));
    json_object_object_add(printed, "a", Json_NewDouble(-0.0));
    json_object_object_add(printed, "b", list);
    EXPECT_EQ(Printed(printed, JSON_C_TO_STRING_PRETTY), Printed(expected, JSON_C_TO_STRING_PRETTY));
}

} // namespace
