// Session events on the engine side: the per-player information, the rollback start event (Other 77)
// and session event (Other 78) with their parameter structs, and the player objects.
#pragma once

#include "rollback/rollback_context.h"

#include <cstdint>
#include <map>
#include <vector>

struct RollbackEvent;
class QXObjectBase;
struct RValue;

constexpr int32_t kRollbackStartEvent = 77;
constexpr int32_t kRollbackSessionEvent = 78;

// The infos of a new session's players, made before the session is the context's. Until Settle, the
// infos take their avatar sprites back with them (the last made first), with the texture slots their
// frames added, and those handed to the context leave it again, asking for no memory.
class RollbackPlayerInfosAside {
  public:
    RollbackPlayerInfosAside();
    ~RollbackPlayerInfosAside();
    RollbackPlayerInfosAside(const RollbackPlayerInfosAside&) = delete;
    RollbackPlayerInfosAside& operator=(const RollbackPlayerInfosAside&) = delete;

    // The info of player number, named "player <n>", "JOINED", with a placeholder avatar sprite. False,
    // with no info and no sprite for the player, when memory was refused for its sprite or frame.
    [[nodiscard]] bool Add(int32_t player, bool guest);
    // The context's infos of these players become these; asks for no memory.
    void HandToContext();
    // The infos handed over stay the context's.
    void Settle() { m_avatars.clear(); m_handed.clear(); }

  private:
    std::map<int32_t, RollbackPlayerInfo> m_infos;
    // The avatar sprites made, in order, until handed to the context.
    std::vector<int32_t> m_avatars;
    // The players whose infos were handed to the context.
    std::vector<int32_t> m_handed;
    // The texture slots before the first avatar.
    int m_textures;
};
// out := the player info struct of rollback_get_info.
void Rollback_MakePlayerInfoStruct(int32_t player, RValue* out);
void Rollback_SetConnectionState(int32_t player, const char* state);
// One instance of the player object per player that needs one, on the player layer.
void Rollback_CreatePlayerObjects();
// Sets the event id and parameters, then performs Other 77 or 78 on every active instance.
void Rollback_RaiseEvent(int32_t code, QXObjectBase* params, int32_t otherEvent);
// The start event with {"num_players", "player_id", "first_start"}.
void Rollback_RaiseStartEvent(bool firstStart);

// The listener's operations: a back end's event (false, raising no event, when a player's preferences
// were refused: a payload cut short, or memory refused for them), and whether every player's avatar is
// ready.
[[nodiscard]] bool Rollback_OnEvent(const RollbackEvent& event);
bool Rollback_PlayersReady();
