#pragma once

#include "platform/HttpGet.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tl::update
{

constexpr int maxRedirects = 5;

// The address a redirect's Location header names, relative to the address it came from:
// absolute, scheme-relative ("//host/path"), absolute path ("/path") or relative to the folder.
juce::String resolveRedirect (const juce::String& from, const juce::String& location);

enum class RequestOutcome
{
    connected,    // stream holds the answer (any status but a followed redirect)
    unreachable,  // no connection, or a redirect that isn't followed (insecure, too many, bad)
    stopped       // the thread was asked to stop
};

// A GET request made with no redirects of its own (a library would follow one to plain http):
// 301, 302, 303, 307 and 308 are followed here, at most maxRedirects times and only to
// addresses that pass isSecureUrl. publish is called with each hop's request before it
// connects, and with nullptr before a request is deleted, so that another thread can cancel the
// live one; it should take the lock that thread cancels under. The total time limit covers
// every hop together.
RequestOutcome openSecureGet (const juce::String& address, const juce::String& headers,
                              platform::HttpGet::Limits limits, juce::Thread& thread,
                              const std::function<void (platform::HttpGet*)>& publish,
                              std::unique_ptr<platform::HttpGet>& stream);

} // namespace tl::update
