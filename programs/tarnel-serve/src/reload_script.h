#pragma once
// The live-reload script every page document loads. It tells the server which address it shows and since
// when (the navigation's start), and reloads when the server says that address shows other bytes now.
// When copied files changed and the page's bytes did not, it swaps each style sheet among them in place
// (a fresh copy of its link, the old one removed once the new one is in), and reloads once if the page
// uses any other of them: an element's src, srcset, poster or data, an icon's or a preloaded link's href,
// or anything the page fetched (a style sheet's images and fonts). The generation of the server's state it
// is in step with is window.__tarnelGeneration.

#include <string_view>

namespace tarnel::serve {

inline constexpr std::string_view kReloadScript = R"js((function () {
  "use strict";
  var since = performance.timeOrigin || Date.now();
  var url = "/__tarnel/events?path=" + encodeURIComponent(location.pathname) + "&since=" + since;
  var source = new EventSource(url);
  var reloading = false;
  function reload() {
    reloading = true;
    source.close();
    location.reload();
  }
  function pathOf(address) {
    try {
      var parsed = new URL(address, location.href);
      return parsed.origin === location.origin ? decodeURI(parsed.pathname) : null;
    } catch (error) {
      return null;
    }
  }
  function swap(link) {
    var fresh = link.cloneNode(false);
    var address = new URL(link.href, location.href);
    address.searchParams.set("tarnel", String(Date.now()));
    fresh.href = address.href;
    fresh.__tarnelOld = link;
    link.__tarnelSwapped = true;
    function settle() {
      for (var old = fresh.__tarnelOld; old; old = old.__tarnelOld) old.remove();
      fresh.__tarnelOld = null;
    }
    fresh.addEventListener("load", settle);
    fresh.addEventListener("error", settle);
    link.after(fresh);
  }
  function used() {
    var paths = {};
    function add(address) {
      var path = pathOf(address);
      if (path !== null) paths[path] = true;
    }
    var elements = "[src],[poster],object[data],link[href][rel~=icon i],link[href][rel~=preload i]," +
        "link[href][rel~=modulepreload i],link[href][rel~=manifest i]";
    document.querySelectorAll(elements).forEach(function (element) {
      ["src", "poster", "data", "href"].forEach(function (name) {
        if (element.hasAttribute(name)) add(element.getAttribute(name));
      });
    });
    document.querySelectorAll("[srcset]").forEach(function (element) {
      element.getAttribute("srcset").split(",").forEach(function (candidate) {
        add(candidate.trim().split(/\s+/)[0]);
      });
    });
    performance.getEntriesByType("resource").forEach(function (entry) { add(entry.name); });
    return paths;
  }
  source.addEventListener("reload", reload);
  source.addEventListener("refreshed", function (event) {
    if (reloading) return;
    var refreshed = JSON.parse(event.data);
    var changed = {};
    refreshed.files.forEach(function (path) { changed[path] = true; });
    var swapped = {};
    document.querySelectorAll("link[rel~=stylesheet i][href]").forEach(function (link) {
      var path = pathOf(link.href);
      if (path !== null && changed[path] && !link.__tarnelSwapped) {
        swap(link);
        swapped[path] = true;
      }
    });
    var paths = used();
    for (var path in changed) {
      if (!swapped[path] && paths[path]) return reload();
    }
    window.__tarnelGeneration = refreshed.generation;
  });
})();
)js";

}  // namespace tarnel::serve
