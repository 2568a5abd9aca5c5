// QXKVLException: the native exception that script run-time errors and script `throw` raise.
//
// It carries one value, shared (strings and arrays counted) for as long as the exception lives. The
// byte-code run loops, the frame and the event dispatch catch it.
#pragma once

#include "runtime/rvalue.h"

class QXKVLException {
  public:
    explicit QXKVLException(const RValue& value);
    QXKVLException(const QXKVLException& other);
    QXKVLException& operator=(const QXKVLException& other);
    ~QXKVLException();

    const RValue& Value() const { return m_value; }

  private:
    RValue m_value;
};
