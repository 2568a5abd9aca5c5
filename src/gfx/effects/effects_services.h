// What the effects code asks of the layers above it, answered through the manager's link; each answers
// "none" while the link lacks the service.
#pragma once

#include <cstdint>

struct EffectSpriteTexture;
class QXObjectBase;

int32_t Effects_FindScript(const char* name);
int32_t Effects_FindSprite(const char* name);
bool Effects_SpriteTexture(int32_t sprite, EffectSpriteTexture* out);
bool Effects_InDrawEvent();
// The instance constructor scripts run on (made on first use when missing).
QXObjectBase* Effects_RootInstance();
