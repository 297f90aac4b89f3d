#pragma once
// The live-reload script every page document loads. It tells the server which address it shows and since
// when (the navigation's start), and reloads when the server says that address shows other bytes now.

#include <string_view>

namespace tarnel::serve {

inline constexpr std::string_view kReloadScript = R"js((function () {
  "use strict";
  var since = Math.floor(performance.timeOrigin || Date.now());
  var url = "/__tarnel/events?path=" + encodeURIComponent(location.pathname) + "&since=" + since;
  var source = new EventSource(url);
  source.addEventListener("reload", function () {
    source.close();
    location.reload();
  });
})();
)js";

}  // namespace tarnel::serve
