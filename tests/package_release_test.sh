#!/usr/bin/env bash
# Only a build from a build-settings file, with the company's own secrets, for servers that
# are not this machine, without sanitizers, is packaged as a release; any other build says
# why it is a development build.
set -uo pipefail
script=${1:?path of PackageRelease.cmake}
own=Abcdefghijklmnopqrstuvwxyz012345
dev_prefix=DevOnlyPasswordPrefix00000000001
dev_suffix=DevOnlyPasswordSuffix00000000002
dev_secret=DevOnlySignatureSecret0000000003
failures=0

reasons() {  # settings-file jira tracker prefix suffix secret [more -D options]
  cmake -DKESTRO_BUILD_SETTINGS="$1" -DKESTRO_JIRA_BASE_URL="$2" -DKESTRO_TRACKER_BASE_URL="$3" \
        -DKESTRO_PASSWORD_PREFIX="$4" -DKESTRO_PASSWORD_SUFFIX="$5" -DKESTRO_SIGNATURE_SECRET="$6" \
        "${@:7}" -P "$script" 2>&1
}

expect_release() {
  local output
  if ! output=$(reasons "$@"); then
    echo "FAIL: the check failed for $*: $output"
    failures=$((failures + 1))
  elif [ -n "$output" ]; then
    echo "FAIL: not a release with $*: $output"
    failures=$((failures + 1))
  fi
}

expect_development() {  # the reasons, one a line, then the settings
  local expected=$1 output
  shift
  if ! output=$(reasons "$@"); then
    echo "FAIL: the check failed for $*: $output"
    failures=$((failures + 1))
  elif [ "$output" != "$expected" ]; then
    echo "FAIL: with $* the reasons are"
    echo "$output"
    echo "instead of"
    echo "$expected"
    failures=$((failures + 1))
  fi
}

file=/secure/kestro-release.cmake
expect_release $file https://jira.example.com https://tracker.example.com:8443 $own $own $own
expect_development "no build-settings file (KESTRO_BUILD_SETTINGS)" \
  "" https://jira.example.com https://tracker.example.com $own $own $own
# The development defaults: every reason shows.
expect_development "no build-settings file (KESTRO_BUILD_SETTINGS)
KESTRO_PASSWORD_PREFIX holds a development secret
KESTRO_PASSWORD_SUFFIX holds a development secret
KESTRO_SIGNATURE_SECRET holds a development secret
KESTRO_JIRA_BASE_URL is a server on this machine (http://127.0.0.1:18080)
KESTRO_TRACKER_BASE_URL is a server on this machine (http://127.0.0.1:18080)" \
  "" http://127.0.0.1:18080 http://127.0.0.1:18080 $dev_prefix $dev_suffix $dev_secret
# A file for a server on this machine that leaves one secret at its default, or puts one
# in the wrong place (with any other server the build refuses them).
expect_development "KESTRO_SIGNATURE_SECRET holds a development secret
KESTRO_JIRA_BASE_URL is a server on this machine (http://localhost:8080)
KESTRO_TRACKER_BASE_URL is a server on this machine (http://localhost:8080)" \
  $file http://localhost:8080 http://localhost:8080 $own $own $dev_secret
expect_development "KESTRO_PASSWORD_SUFFIX holds a development secret
KESTRO_JIRA_BASE_URL is a server on this machine (http://[::1]:8000)
KESTRO_TRACKER_BASE_URL is a server on this machine (http://[::1]:8000)" \
  $file "http://[::1]:8000" "http://[::1]:8000" $own $dev_prefix $own
# The company's own secrets, for a server of its own on this machine.
expect_development "KESTRO_JIRA_BASE_URL is a server on this machine (https://127.0.0.1:8443)
KESTRO_TRACKER_BASE_URL is a server on this machine (https://localhost)" \
  $file https://127.0.0.1:8443 https://localhost $own $own $own
expect_development "built with sanitizers (KESTRO_SANITIZE)" \
  $file https://jira.example.com https://tracker.example.com $own $own $own -DKESTRO_SANITIZE=ON
expect_release $file https://jira.example.com https://tracker.example.com $own $own $own -DKESTRO_SANITIZE=OFF
# Settings the build refuses are refused here too, before anything is decided.
if output=$(reasons $file http://jira.example.com https://tracker.example.com $own $own $own); then
  echo "FAIL: plain http to another machine passed: $output"
  failures=$((failures + 1))
fi

echo "package release checks: $failures failed"
exit "$failures"
