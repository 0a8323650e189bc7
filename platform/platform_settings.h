// Settings of the developer simulations. Each is a named constant here, can be replaced at
// configuration (the CMake cache variable of the same name) and, in tests, at run time through
// the platform test control. No public service host is built in.
#pragma once

// Analytics test endpoint: LogEvent requests go to this base address plus their query. It must
// start with "http://" and end with "/?" (CMake refuses anything else).
#ifndef ZN_ANALYTICS_ENDPOINT
#define ZN_ANALYTICS_ENDPOINT "http://127.0.0.1:8080/?"
#endif

// Hosts in the picture-address templates of GetUserImageUrl: the social network's public
// graph service, and the test-image service used with the feature FAKE_SOCIAL_USER_IMAGES.
#ifndef ZN_SOCIAL_GRAPH_HOST
#define ZN_SOCIAL_GRAPH_HOST "127.0.0.1:8080"
#endif
#ifndef ZN_TEST_IMAGE_HOST
#define ZN_TEST_IMAGE_HOST "127.0.0.1:8080"
#endif
