#!/usr/bin/env bash
# Build settings that are unsafe or cannot work stop the configuration with a message
# that says what is wrong; good ones pass.
set -uo pipefail
check=${1:?path of CheckBuildSettings.cmake}
good_secret=Abcdefghijklmnopqrstuvwxyz012345
failures=0

run() {  # jira tracker prefix suffix secret
  cmake -DKESTRO_JIRA_BASE_URL="$1" -DKESTRO_TRACKER_BASE_URL="$2" -DKESTRO_PASSWORD_PREFIX="$3" \
        -DKESTRO_PASSWORD_SUFFIX="$4" -DKESTRO_SIGNATURE_SECRET="$5" -P "$check" 2>&1
}

expect_refused() {  # message-fragment then the five values
  local fragment=$1
  shift
  local output
  if output=$(run "$@"); then
    echo "FAIL: accepted $*"
    failures=$((failures + 1))
  elif ! grep -q -- "$fragment" <<<"$output"; then
    echo "FAIL: refused $* without saying \"$fragment\": $output"
    failures=$((failures + 1))
  fi
}

expect_accepted() {
  local output
  if ! output=$(run "$@"); then
    echo "FAIL: refused $*: $output"
    failures=$((failures + 1))
  fi
}

s=$good_secret
expect_refused "must use https://" http://jira.example.com https://t.example.com $s $s $s
expect_refused "must use https://" https://jira.example.com http://10.0.0.5:8000 $s $s $s
expect_refused "no trailing slash" https://jira.example.com/ https://t.example.com $s $s $s
expect_refused "no path" https://jira.example.com/jira https://t.example.com $s $s $s
expect_refused "user information" https://me@jira.example.com https://t.example.com $s $s $s
expect_refused "KESTRO_PASSWORD_PREFIX must be exactly 32" https://j.example.com https://t.example.com short $s $s
expect_refused "KESTRO_SIGNATURE_SECRET must be exactly 32" https://j.example.com https://t.example.com $s $s "${s:0:31}!"
expect_refused "KESTRO_PASSWORD_SUFFIX must be exactly 32" https://j.example.com https://t.example.com $s "${s}x" $s
# The development secrets are public: only a build for this machine's sandbox may use them.
dev_prefix=DevOnlyPasswordPrefix00000000001
dev_suffix=DevOnlyPasswordSuffix00000000002
dev_secret=DevOnlySignatureSecret0000000003
expect_refused "KESTRO_PASSWORD_PREFIX holds a development secret" https://jira.example.com https://t.example.com $dev_prefix $s $s
expect_refused "KESTRO_PASSWORD_SUFFIX holds a development secret" http://127.0.0.1:18080 https://t.example.com $s $dev_suffix $s
expect_refused "KESTRO_SIGNATURE_SECRET holds a development secret" https://jira.example.com http://localhost:8000 $s $s $dev_secret
expect_refused "KESTRO_SIGNATURE_SECRET holds a development secret" https://jira.example.com https://t.example.com $s $s $dev_prefix
expect_accepted http://127.0.0.1:18080 http://127.0.0.1:18080 $dev_prefix $dev_suffix $dev_secret
expect_accepted https://jira.example.com https://tracker.example.com:8443 $s $s $s
expect_accepted http://127.0.0.1:18080 http://localhost:8000 $s $s $s
expect_accepted "http://[::1]:8080" https://tracker.example.com $s $s $s

echo "build settings checks: $failures failed"
exit "$failures"
