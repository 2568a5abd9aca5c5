// Point and rectangle tests against rectangles, circles and triangles.
#pragma once

// Whether (px, py) lies in the triangle, by barycentric coordinates in 32-bit floats: u >= 0, v >= 0
// and u + v < 1, so the edge from the second to the third point is outside. A degenerate triangle
// contains nothing.
bool Geometry_PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
