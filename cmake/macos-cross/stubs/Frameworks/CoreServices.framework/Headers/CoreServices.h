// Declarations for cross-compiling quarvel for macOS without Apple's SDK: exactly the Launch
// Services types, constants and functions that the binding (src/platform/browser/
// browser_macos.cpp) uses, with the signatures Apple documents for 64-bit macOS. Nothing else
// is declared here. A macOS build with Xcode or the Command Line Tools uses the real SDK.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef signed int SInt32;
typedef SInt32 OSStatus;
typedef UInt32 OptionBits;

// Apple Event descriptors are only passed through, by address.
typedef struct AEDesc AEDesc;

typedef OptionBits LSRolesMask;
enum : OptionBits { kLSRolesViewer = 0x00000002 };

typedef OptionBits LSLaunchFlags;
enum : OptionBits { kLSLaunchDefaults = 0x00000001, kLSLaunchAsync = 0x00010000 };

// Launch Services lays out its parameter blocks with 2-byte packing.
#pragma pack(push, 2)
typedef struct LSLaunchURLSpec {
  CFURLRef appURL;
  CFArrayRef itemURLs;
  const AEDesc* passThruParams;
  LSLaunchFlags launchFlags;
  void* asyncRefCon;
} LSLaunchURLSpec;
#pragma pack(pop)

CFURLRef LSCopyDefaultApplicationURLForURL(CFURLRef inURL, LSRolesMask inRoleMask,
                                           CFErrorRef* outError);
OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec* inLaunchSpec, CFURLRef* outLaunchedURL);

#ifdef __cplusplus
}
#endif
