// The instance, collision, place and geometry built-ins of the game family, for the registration in
// game_family.cpp. Each has the common built-in shape (result, self, other, argument count, arguments).
#pragma once

#include <cstdint>

class QXObjectBase;
struct RValue;

using InstanceBuiltin = void(RValue* result, QXObjectBase* self, QXObjectBase* other, int32_t argc,
                             RValue* args);

// Instances (instance_builtins.cpp).
InstanceBuiltin F_InstanceFind, F_InstanceExists, F_InstanceNumber, F_InstanceNearest, F_InstanceFurthest,
    F_InstanceCreateDepth, F_InstanceCreateLayer, F_InstanceCopy, F_InstanceChange, F_InstanceDestroy,
    F_PositionDestroy, F_PositionChange, F_InstanceIdGet;
// Activation (activation_builtins.cpp).
InstanceBuiltin F_InstanceDeactivateAll, F_InstanceDeactivateObject, F_InstanceDeactivateRegion,
    F_InstanceActivateAll, F_InstanceActivateObject, F_InstanceActivateRegion;
// Collision and position queries (collision_builtins.cpp).
InstanceBuiltin F_CollisionPoint, F_CollisionPointList, F_CollisionRectangle, F_CollisionRectangleList,
    F_CollisionCircle, F_CollisionCircleList, F_CollisionEllipse, F_CollisionEllipseList, F_CollisionLine,
    F_CollisionLineList, F_InstancePosition, F_InstancePositionList, F_InstancePlace, F_InstancePlaceList,
    F_PositionEmpty, F_PositionMeeting;
// Place and distance (place_builtins.cpp).
InstanceBuiltin F_PlaceFree, F_PlaceEmpty, F_PlaceMeeting, F_PlaceSnapped, F_DistanceToPoint,
    F_DistanceToObject;
// Geometry (geometry_builtins.cpp).
InstanceBuiltin F_PointInRectangle, F_PointInTriangle, F_PointInCircle, F_RectangleInRectangle,
    F_RectangleInTriangle, F_RectangleInCircle;
