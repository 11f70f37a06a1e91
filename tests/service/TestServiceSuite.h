#pragma once

#include "TestService.h"

#include <gtest/gtest.h>

#include <memory>

namespace sonoveil::test
{
    /** A test suite sharing one local test service: started once for the suite, its record of
        requests cleared before each test. */
    class TestServiceSuite : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { service = std::make_unique<TestService>(); }
        static void TearDownTestSuite() { service.reset(); }

        void SetUp() override
        {
            ASSERT_TRUE (service->isRunning());
            service->reset();
        }

        static inline std::unique_ptr<TestService> service;
    };
}
