// The layer effect built-ins over the layer built-in world: attaching, reading, clearing and switching
// effects, the room's list of effect layers, and the errors.
#include "base/integrity/integrity_check.h"
#include "gfx/effects/effect_instance.h"
#include "gfx/effects/effects_manager.h"
#include "layer_builtin_world.h"
#include "room/builtins/layer_fx_builtins.h"
#include "room/layers/layer_effects_integrity.h"
#include "runtime/semantics/js_object.h"
#include "support/heap_countdown.h"

namespace {

// Attaches effect objects to layers through the built-ins and compares two places that must agree:
// the effect value stored on the layer and the room's effectLayerIds. "Ground" comes from the
// loaded game with id 10, and SetUp adds two more layers so that the order of the list can be
// seen. Effect makes the objects and SetFx passes them on, since the world's plain arguments carry
// numbers and texts alone. The effect information is freed before the world is torn down.
class LayerFxBuiltinsTest : public LayerBuiltinWorld {
  protected:
    void SetUp() override {
        LayerBuiltinWorld::SetUp();
        LayerFx_InitFunctions();
        // The ids are assigned at run time and kept in this order: ids_[0] is "Second" and ids_[1]
        // is "Third".
        for (const char* name : {"Second", "Third"})
            ids_.push_back(CLayerManager::AddLayer(m_room, 200, name)->id);
    }
    void TearDown() override {
        EffectsManager::FreeEffectInfo();
        LayerBuiltinWorld::TearDown();
    }

    // A new effect object over a plain struct, held by the test.
    RValue Effect() {
        RValue made{};
        JS_NewObject(&made);
        RValue value{};
        value.obj = new EffectInstance(made.obj, EffectsManager::FindEffectInfo("_filter_test"));
        value.kind = RVK_OBJECT;
        // This reference is dropped after the EffectInstance has been built around the object, so
        // the object is still alive when the constructor receives it.
        RValue_Free(&made);
        return value;
    }
    // The layer may be given by name or by id. The effect is appended as a ready RValue behind it,
    // and val is returned without a check of its kind.
    double SetFx(const Arg& layer, const RValue& effect) {
        Args held({layer});
        held.values.push_back(effect);
        testvalues::Held result = CallBuiltin("layer_set_fx", held.values);
        return result->val;
    }

    std::vector<int32_t> ids_;
};

TEST_F(LayerFxBuiltinsTest, SetGetAndClearKeepTheRoomsList) {
    const RValue first = Effect(), second = Effect();
    EXPECT_EQ(SetFx("Ground", first), -1);
    // The same layer is now addressed by its id, so this replaces the first effect and must not
    // list layer 10 a second time.
    EXPECT_EQ(SetFx(10.0, second), -1);
    EXPECT_EQ(m_room->effectLayerIds, std::vector<int32_t>{10}) << "one entry for the layer";
    testvalues::Held got = Call("layer_get_fx", {"Ground"});
    ASSERT_EQ(RValue_GetKind(got.get()), static_cast<uint32_t>(RVK_OBJECT));
    EXPECT_EQ(got->obj, second.obj) << "replaced";

    SetFx(double(ids_[0]), first);
    SetFx(double(ids_[1]), first);
    // The list is 10, ids_[0], ids_[1] at this point. Removing 10 moves the last entry into its
    // place and leaves ids_[1], ids_[0], so the order of attaching is not kept.
    EXPECT_EQ(Number("layer_clear_fx", {"Ground"}), -1);
    EXPECT_EQ(m_room->effectLayerIds, (std::vector<int32_t>{ids_[1], ids_[0]})) << "the last takes the first place";
    // The -1 stands for "no effect" in the answer to the script; on the layer itself the value is
    // undefined.
    EXPECT_EQ(Number("layer_get_fx", {"Ground"}), -1);
    EXPECT_EQ(RValue_GetKind(&CLayerManager::GetLayerFromID(m_room, 10)->effect),
              static_cast<uint32_t>(RVK_UNDEFINED));
    // A layer that is not found answers just like one without an effect, and neither call raises
    // an error.
    EXPECT_EQ(Number("layer_get_fx", {"nowhere"}), -1);
    EXPECT_EQ(Number("layer_clear_fx", {"nowhere"}), -1);
}

// An effect set while the heap refuses (each request in turn): the layer holds the effect only when the
// room lists it among its effect layers.
TEST_F(LayerFxBuiltinsTest, AnEffectSetWhileRefusedIsListedWithItsLayer) {
    const RValue effect = Effect();
    // Spare capacity would let the id be stored without a request, and the refusal could then not
    // strike at that step.
    m_room->effectLayerIds.shrink_to_fit(); // empty: its first entry asks memory
    // The integrity check runs after each round and ignores whether the call got through, because
    // layer and list have to agree in both cases.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { SetFx("Ground", effect); },
                                                 [&](bool) {
                                                     IntegrityReport report;
                                                     LayerEffects_CheckIntegrity(report);
                                                     EXPECT_TRUE(report.Faults().empty())
                                                         << Integrity_Describe("the check", report.Faults());
                                                 }));
    // However many rounds set the effect, the layer is listed once.
    EXPECT_EQ(m_room->effectLayerIds, std::vector<int32_t>{10});
}

TEST_F(LayerFxBuiltinsTest, EnablingAndErrors) {
    EXPECT_EQ(Number("layer_fx_is_enabled", {"Ground"}), 1);
    Call("layer_enable_fx", {"Ground", 0.0});
    EXPECT_EQ(Number("layer_fx_is_enabled", {"Ground"}), 0);
    // The switch is stored on the layer itself, apart from the effect: no effect has been attached
    // in this test.
    EXPECT_FALSE(CLayerManager::GetLayerFromID(m_room, 10)->effectEnabled);
    EXPECT_EQ(Number("layer_fx_is_enabled", {"nowhere"}), 1) << "a missing layer reads as enabled";
    // Switching a missing layer does nothing and raises no error.
    Call("layer_enable_fx", {"nowhere", 0.0});

    // The layer is missing as well, yet the message is about the second argument, so a value of
    // the wrong type is reported ahead of an unknown layer.
    EXPECT_EQ(Error("layer_set_fx", {"nowhere", 3.0}), "layer_set_fx() - second parameter should be an FX object");
    // Too few arguments raise an error that carries the name of the built-in called.
    EXPECT_EQ(Error("layer_set_fx", {"Ground"}), "layer_set_fx() - wrong number of arguments");
    EXPECT_EQ(Error("layer_get_fx", {}), "layer_get_fx() - wrong number of arguments");
    EXPECT_EQ(Error("layer_clear_fx", {}), "layer_clear_fx() - wrong number of arguments");
    EXPECT_EQ(Error("layer_enable_fx", {"Ground"}), "layer_enable_fx() - wrong number of arguments");
    EXPECT_EQ(Error("layer_fx_is_enabled", {}), "layer_fx_is_enabled() - wrong number of arguments");
}

} // namespace
