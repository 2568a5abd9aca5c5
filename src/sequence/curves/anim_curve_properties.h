// Installs the class name, prototype and script properties of curves, channels and points (their
// constructors call these).
#pragma once

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;

void AnimCurve_InitProperties(CAnimCurve* curve);
void AnimCurveChannel_InitProperties(CAnimCurveChannel* channel);
void CurvePoint_InitProperties(CCurvePoint* point);
