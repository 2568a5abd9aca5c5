// Registration of the skeleton built-ins (the bodies of the names that the graphics block lists).
#pragma once

void SkeletonAnimation_InitFunctions();
void SkeletonSkin_InitFunctions();
void SkeletonBone_InitFunctions();
void SkeletonList_InitFunctions();
void SkeletonDraw_InitFunctions();
// All of the above, in that order.
void Skeleton_InitFunctions();
