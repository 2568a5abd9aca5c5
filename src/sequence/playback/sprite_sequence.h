// Sprites whose frames are timed by their own sequence (a sequence whose first track is a sprite-frames
// track): an instance showing one, and a sprite layer element showing one, move a play-head through that
// sequence instead of stepping image_index, take the image index from the frames track at the head, and
// collect the sequence's message events crossed as "sprite event" broadcasts (sent after the Step event).
// Main thread only.
#pragma once

class CInstance;
class CSequence;
class CSprite;
struct CSpriteLayerElement;

// The sprite's own sequence when it drives the sprite's frames; null otherwise (also for no sprite).
CSequence* SpriteSequence_Of(const CSprite* sprite);

// Moves the instance's play-head to head: the previous head is kept, the sequence's loop mode wraps or
// clamps the new one, image_index follows the frames track; unless quiet (or the sequence does not play)
// the sprite events between the two heads are collected with the instance's id; a wrap performs Animation
// End (Other 7) on the instance.
void Instance_SetSequenceHead(CInstance* instance, float head, bool quiet);

// One frame of an instance whose sprite is sequence-driven; false (nothing done) for any other. An
// image_index that no longer matches the head was set by the game: the head first moves to the frame it
// names, quietly. Then the head advances by image_speed times the instance's sequence speed scale times
// the sequence's speed (per game frame, or per second at the game clock's rate).
bool SpriteSequence_AdvanceInstance(CInstance* instance);

// One frame of a sprite layer element whose sprite is sequence-driven; false for any other. The frame
// position advances by the sprite's speed (per game frame, or per second at fps) times the play direction
// times the element's image speed, wrapped by the sequence's loop mode (a bounce turns the direction);
// the image index follows the frames track and the sprite events crossed are collected with the element's
// id.
bool SpriteSequence_AdvanceElement(CSpriteLayerElement* element, double fps);
