/*
 * Keeps a script value alive inside a native exception: construction and assignment copy it, and
 * destruction gives it up.
 */
#include "script/kvl_exception.h"

namespace {

void Release(RValue* value) {
    if (RValue_NeedsRelease(value->kind)) RValue_Free(value);
    value->ptr = nullptr;
    value->flags = 0;
    value->kind = RVK_UNDEFINED;
}

} // namespace

QXKVLException::QXKVLException(const RValue& value) {
    // RValue_Copy also writes over live values, as in operator=, so the member must start as a
    // valid undefined.
    m_value.ptr = nullptr;
    m_value.flags = 0;
    m_value.kind = RVK_UNDEFINED;
    RValue_Copy(&m_value, &value);
}

QXKVLException::QXKVLException(const QXKVLException& other) : QXKVLException(other.m_value) {}

QXKVLException& QXKVLException::operator=(const QXKVLException& other) {
    RValue_Copy(&m_value, &other.m_value);
    return *this;
}

QXKVLException::~QXKVLException() {
    Release(&m_value);
}
