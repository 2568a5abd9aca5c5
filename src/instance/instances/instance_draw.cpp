/*
 * Holds the pointer to the instance now drawing, and fills a view with an instance's values as
 * they stand at the call, the image index through its getter.
 */
#include "instance/instances/instance_draw.h"

#include "instance/instances/instance.h"

CInstance* g_DrawingInstance = nullptr;

SpriteInstanceView Instance_SpriteView(CInstance* instance) {
    SpriteInstanceView view;
    view.instance = instance;
    view.x = instance->x;
    view.y = instance->y;
    view.imageIndex = instance->GetImageIndex();
    view.xscale = instance->image_xscale;
    view.yscale = instance->image_yscale;
    view.angle = instance->image_angle;
    view.blend = instance->image_blend;
    view.alpha = instance->image_alpha;
    return view;
}
