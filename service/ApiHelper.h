#pragma once

#include "HeadphoneResource.h"

namespace corvex
{
    /** The service client. This header holds the interfaces through which it hands out what it
        downloads; the background sync that fills them is built on top of it. */
    class ApiHelper
    {
    public:
        /** Takes each new headphone list: at start-up on the constructing thread, after a
            download on the sync's worker thread, and for a dropped file on the message thread.
            The list is a fresh object; an implementer copies what it keeps. */
        class HeadphoneResourceListener
        {
        public:
            virtual ~HeadphoneResourceListener() = default;
            virtual void update (const HeadphoneResource& resource) = 0;
        };
    };
}
