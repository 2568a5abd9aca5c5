// The integrity rules of physics particles: a world with particles and groups (joined, deleted,
// stepped) keeps them, and each kind of broken figure or link is reported.
#include "physics/physics_test_world.h"

#include "base/integrity/integrity_check.h"
#include "physics/particles/particle_integrity.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the check on figures and a group table handed in by the caller, so a test can break copies
// and leave the live world alone. The result holds the rule texts in the order reported, and is
// empty when nothing is broken.
std::vector<std::string> BrokenParticleRules(const ParticleSystemFigures& figures,
                                             const std::vector<CParticleGroup*>& slots) {
    IntegrityReport report;
    PhysicsParticles_CheckFigures(report, 0, figures, slots);
    std::vector<std::string> rules;
    for (const IntegrityFault& fault : report.Faults())
        rules.push_back(fault.rule);
    return rules;
}

class PhysicsParticleIntegrity : public PhysicsWorldTest {
  protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        MakeWorld(0.1f, 60, 10.0f);
        World()->particles.radius = 0.5f;
    }
    // A group is opened, given its shape and then closed, in that order; closing it returns the
    // id, which is also its index in the world's particleGroups.
    int32_t Box(float x) {
        World()->BeginParticleGroup(0, 0, x, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0);
        World()->SetParticleGroupBox(20, 20);
        return World()->EndParticleGroup();
    }
    // Unlike BrokenParticleRules, this check is given no figures and looks at the live world, so
    // it sees changes made directly to a group.
    std::vector<std::string> WorldRules() const {
        IntegrityReport report;
        PhysicsParticles_CheckIntegrity(report);
        std::vector<std::string> rules;
        for (const IntegrityFault& fault : report.Faults())
            rules.push_back(fault.rule);
        return rules;
    }
};

TEST_F(PhysicsParticleIntegrity, AWorldWithParticlesAndGroupsKeepsEveryRule) {
    // A world that holds no particles yet must pass as well.
    EXPECT_EQ(WorldRules(), std::vector<std::string>{});
    const int32_t a = Box(0), b = Box(100), c = Box(200);
    World()->CreateParticle(0, 500, 0, 0, 0, 0, 1, 9);
    // Group b was made between a and c, so the two being joined are not neighbours in order of
    // creation.
    World()->JoinParticleGroups(a, c);
    World()->DeleteParticleGroup(b);
    World()->DeleteParticle(0);
    // The rules have to hold straight after the edits and again after a step, not just once a step
    // has tidied up.
    EXPECT_EQ(WorldRules(), std::vector<std::string>{});
    World()->Update(60, false, m_room.get());
    EXPECT_EQ(WorldRules(), std::vector<std::string>{});
}

TEST_F(PhysicsParticleIntegrity, EachBrokenFigureOrLinkIsReported) {
    const int32_t a = Box(0), b = Box(100);
    CParticleGroup* first = World()->ParticleGroup(a);
    CParticleGroup* second = World()->ParticleGroup(b);
    // This and the table below are copies taken while everything is in order; each row starts from
    // them.
    const ParticleSystemFigures whole = World()->particles.Figures();
    const size_t n = whole.lengths[0];
    ASSERT_GT(n, 2u);
    std::vector<CParticleGroup*> slots = World()->particleGroups;
    // A group that was never added to the system, for the row where the table names one too many.
    CParticleGroup stranger;
    // Each row pairs one break with part of the text it must produce. Adding first to the table
    // again, for example, gives that group its own slot and one at the end, hence "2 slots".
    const struct {
        const char* rule;
        std::function<void(ParticleSystemFigures&, std::vector<CParticleGroup*>&)> breakIt;
    } rows[] = {
        {"the particle arrays differ in length",
         [](ParticleSystemFigures& figures, std::vector<CParticleGroup*>&) { figures.lengths[3] += 1; }},
        {"particles are marked but the count says 1",
         [](ParticleSystemFigures& figures, std::vector<CParticleGroup*>&) { figures.markedCount = 1; }},
        {"a group of the system has 0 slots in the world's group table",
         [&](ParticleSystemFigures&, std::vector<CParticleGroup*>& table) { table[static_cast<size_t>(b)] = nullptr; }},
        {"a group of the system has 2 slots in the world's group table",
         [&](ParticleSystemFigures&, std::vector<CParticleGroup*>& table) { table.push_back(first); }},
        {"the world's group table names 1 groups that the system does not hold",
         [&](ParticleSystemFigures&, std::vector<CParticleGroup*>& table) { table.push_back(&stranger); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule);
        // Fresh copies for every row keep one break from showing up in the next.
        ParticleSystemFigures figures = whole;
        std::vector<CParticleGroup*> table = slots;
        row.breakIt(figures, table);
        const std::vector<std::string> rules = BrokenParticleRules(figures, table);
        // A part of the text is enough, and other faults may be reported beside it, since one
        // break can upset several rules.
        EXPECT_TRUE(std::any_of(rules.begin(), rules.end(),
                                [&](const std::string& rule) { return rule.find(row.rule) != std::string::npos; }))
            << testing::PrintToString(rules);
    }
    // Ranges out of the particles, and two groups sharing particles.
    const int32_t last = second->last;
    second->last = static_cast<int32_t>(n) + 1;
    EXPECT_EQ(WorldRules().size(), 1u);
    EXPECT_NE(WorldRules()[0].find("lies outside the"), std::string::npos);
    second->last = last;
    const int32_t from = second->first;
    // Starting just before the first group's end makes the two ranges overlap while both stay
    // within the particles, so only the sharing rule is broken.
    second->first = first->last - 1;
    // Fatal on a mismatch, because the next line reads the first entry.
    ASSERT_EQ(WorldRules().size(), 1u);
    EXPECT_NE(WorldRules()[0].find("share particles"), std::string::npos);
    // With both ends put back the world must pass again, which shows the faults came from the
    // edits alone.
    second->first = from;
    EXPECT_EQ(WorldRules(), std::vector<std::string>{});
}

} // namespace
