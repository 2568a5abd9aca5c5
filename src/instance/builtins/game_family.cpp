/*
 * Binds script-visible names to their handlers for placement, distance, collision, instance and
 * geometry built-ins. Each of the four functions makes a run of Function_Add calls, passing the
 * name, the handler and an argument count. No handler runs here, and nothing is kept besides what
 * Function_Add records. The calls follow the order of the family, so a new name belongs at its
 * place in the run and not simply at the end.
 */
#include "instance/builtins/game_family.h"

#include "instance/builtins/builtin_entries.h"
#include "runtime/registries/code_function.h"

void Instance_InitPlaceFunctions() {
    Function_Add("place_free", F_PlaceFree, 2);
    Function_Add("place_empty", F_PlaceEmpty, 2);
    Function_Add("place_meeting", F_PlaceMeeting, 3);
    Function_Add("place_snapped", F_PlaceSnapped, 2);
}

void Instance_InitDistanceFunctions() {
    Function_Add("distance_to_point", F_DistanceToPoint, 2);
    Function_Add("distance_to_object", F_DistanceToObject, 1);
}

void Instance_InitFunctions() {
    // In this collision group each _list form is registered with two more arguments than its plain
    // form, for example 5 and 7 for the point test or 6 and 8 for the circle.
    Function_Add("collision_point", F_CollisionPoint, 5);
    Function_Add("collision_point_list", F_CollisionPointList, 7);
    Function_Add("collision_rectangle", F_CollisionRectangle, 7);
    Function_Add("collision_rectangle_list", F_CollisionRectangleList, 9);
    Function_Add("collision_circle", F_CollisionCircle, 6);
    Function_Add("collision_circle_list", F_CollisionCircleList, 8);
    Function_Add("collision_ellipse", F_CollisionEllipse, 7);
    Function_Add("collision_ellipse_list", F_CollisionEllipseList, 9);
    Function_Add("collision_line", F_CollisionLine, 7);
    Function_Add("collision_line_list", F_CollisionLineList, 9);
    Function_Add("instance_find", F_InstanceFind, 2);
    Function_Add("instance_exists", F_InstanceExists, 1);
    Function_Add("instance_number", F_InstanceNumber, 1);
    Function_Add("instance_position", F_InstancePosition, 3);
    Function_Add("instance_position_list", F_InstancePositionList, 4);
    Function_Add("instance_nearest", F_InstanceNearest, 3);
    Function_Add("instance_furthest", F_InstanceFurthest, 3);
    Function_Add("instance_place", F_InstancePlace, 3);
    Function_Add("instance_place_list", F_InstancePlaceList, 5);
    // The 4 covers the arguments that both creation handlers read unconditionally. They also look
    // at argc, and take a fifth argument as the variables struct when it is at least 5.
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4);
    Function_Add("instance_copy", F_InstanceCopy, 1);
    Function_Add("instance_change", F_InstanceChange, 2);
    // The -1 stands in place of a fixed count. The handler passes argc on unchanged, so
    // instance_destroy_direct can see how many arguments were given.
    Function_Add("instance_destroy", F_InstanceDestroy, -1);
    Function_Add("position_empty", F_PositionEmpty, 2);
    Function_Add("position_meeting", F_PositionMeeting, 3);
    Function_Add("position_destroy", F_PositionDestroy, 2);
    Function_Add("position_change", F_PositionChange, 4);
    Function_Add("instance_id_get", F_InstanceIdGet, 1);
    Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1);
    Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1);
    Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6);
    Function_Add("instance_activate_all", F_InstanceActivateAll, 0);
    Function_Add("instance_activate_object", F_InstanceActivateObject, 1);
    Function_Add("instance_activate_region", F_InstanceActivateRegion, 5);
}

void Instance_InitGeometryFunctions() {
    // The geometry handlers read their arguments by fixed index without looking at argc, so these
    // counts must cover the highest index read: 8 here is four points of two coordinates.
    Function_Add("point_in_rectangle", F_PointInRectangle, 6);
    Function_Add("point_in_triangle", F_PointInTriangle, 8);
    Function_Add("point_in_circle", F_PointInCircle, 5);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8);
    // Four rectangle coordinates and three triangle points: 4 + 6 = 10.
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7);
}
