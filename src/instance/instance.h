// CInstance: the run-time record of one instance of an object, a script object of kind 1.
#pragma once

#include "runtime/qx_object.h"

class CInstance : public QXObjectBase {};
