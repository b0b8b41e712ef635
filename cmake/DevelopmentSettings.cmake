# The secrets of development builds, which talk only to the sandbox on this machine.
# They are public with the repository: a build that talks to any other server is
# refused with them (CheckBuildSettings.cmake).
set(KESTRO_DEVELOPMENT_PASSWORD_PREFIX "DevOnlyPasswordPrefix00000000001")
set(KESTRO_DEVELOPMENT_PASSWORD_SUFFIX "DevOnlyPasswordSuffix00000000002")
set(KESTRO_DEVELOPMENT_SIGNATURE_SECRET "DevOnlySignatureSecret0000000003")
