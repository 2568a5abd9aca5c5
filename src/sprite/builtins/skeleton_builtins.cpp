/*
 * Registers all skeleton built-ins by running each group's registration in turn.
 */
#include "sprite/builtins/skeleton_builtins.h"

void Skeleton_InitFunctions() {
    SkeletonAnimation_InitFunctions();
    SkeletonSkin_InitFunctions();
    SkeletonBone_InitFunctions();
    SkeletonList_InitFunctions();
    SkeletonDraw_InitFunctions();
}
