/*
 * Defines the one hook table, its hooks null until installed.
 */
#include "sprite/sprite_hooks.h"

SpriteKindHooks g_SpriteKindHooks;
