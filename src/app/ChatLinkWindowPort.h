#pragma once
#include "app/WindowPort.h"

namespace app {

// What the application core does with the chat-link window (QBLKwindow).
class ChatLinkWindowPort : public WindowPort {
public:
    // QBLKSocket1.Connectioncheck: the link stands.
    virtual bool Connectioncheck() const = 0;
    virtual void MP_QBLKLinkStart() = 0;
    // QBLKSocket1.MP_initialize: ends the link.
    virtual void LinkInitialize() = 0;
};

} // namespace app
