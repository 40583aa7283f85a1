// Runs before the synthesizer (synth_worker.cpp) in the page's worker. The
// page posts the names of the sounds in the order it wants them; each is
// posted back as soon as it is rendered: {name, samples} (8-bit unsigned,
// 22050 Hz as the recordings declare), then {done: true}; a failure
// {error: text}. Rendering runs here so that the page keeps its frames.
// The built-in scores' loader runs before this and has put its step into
// Module already.
var Module = typeof Module !== 'undefined' ? Module : {};
Module.locateFile = function (path) {
  return path + self.location.search;
};
Module.print = function (text) {
  console.log(text);
};
Module.printErr = function (text) {
  console.log(text);
};
Module.onAbort = function (what) {
  postMessage({error: 'the synthesizer stopped: ' + what});
};
// The code, also put into the page's offline copy of this build (sw.js
// takes it from there rather than fetching it a second time).
Module.instantiateWasm = function (imports, ready) {
  fetch(Module.locateFile('kolo_synth.wasm')).then(function (response) {
    if (!response.ok) {
      throw new Error('the server answered ' + response.status);
    }
    var build = new URL(self.location.href).searchParams.get('v');
    if (build && self.caches) {
      var copy = response.clone();
      var key = new URL('kolo_synth.wasm', self.location.href).href;
      caches.open('kolo-' + build).then(function (cache) {
        return cache.match(key).then(function (kept) {
          return kept || cache.put(key, copy);
        });
      }).catch(function () {});
    }
    var spare = response.clone();
    return WebAssembly.instantiateStreaming(response, imports).catch(function () {
      return spare.arrayBuffer().then(function (bytes) { return WebAssembly.instantiate(bytes, imports); });
    });
  }).then(function (result) {
    ready(result.instance, result.module);
  }, function (e) {
    postMessage({error: 'the synthesizer could not be loaded: ' + e.message});
  });
  return {};
};

(function () {
  var names = null;
  var ready = false;

  function renderAll() {
    for (var i = 0; i < names.length; ++i) {
      var name = names[i];
      var started = performance.now();
      // The names are plain ASCII.
      var p = _malloc(name.length + 1);
      for (var c = 0; c < name.length; ++c) {
        HEAPU8[p + c] = name.charCodeAt(c);
      }
      HEAPU8[p + name.length] = 0;
      var count = _kolo_synth_render(p);
      _free(p);
      var samples = HEAPU8.slice(_kolo_synth_samples(), _kolo_synth_samples() + count);
      postMessage({name: name, samples: samples, ms: performance.now() - started}, [samples.buffer]);
    }
    postMessage({done: true});
  }

  Module.onRuntimeInitialized = function () {
    ready = true;
    if (names) {
      renderAll();
    }
  };
  self.onmessage = function (e) {
    names = e.data.names;
    if (ready) {
      renderAll();
    }
  };
})();
