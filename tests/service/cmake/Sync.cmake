# Background sync and the worker threads, against test_service.py (python3, openssl). The
# downloaded EQ library is one of the asset loader's fixture libraries; profiles are a real
# HRTF set from libmysofa's data.
set(SONOVEIL_TEST_LIBS Sonoveil::Service Sonoveil::EngineCore Sonoveil::Identity)
sonoveil_add_test_binary(sync_tests
    SyncTestSupport.cpp
    SyncTestSupport.h
    SyncTests.cpp
    TestService.cpp
    TestService.h
    WorkerThreadTests.cpp)
target_link_libraries(sync_tests PRIVATE Sonoveil::Settings sonoveil_assets_loader_test_files)
