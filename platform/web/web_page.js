// The page's side of the browser binding (platform/web_page.cpp): painting the canvas, the
// bell, full screen, and the waits that hand the page's thread back to the browser.
// The page (web/index.html) provides #screen, #stage, #ended and #again.

mergeInto(LibraryManager.library, {
    $WhirlPage: {
        canvas: null,
        context: null,
        image: null,    // the canvas's picture as RGBA
        colours: null,  // the screen palette as RGBA words, little-endian
        pixels: 0,      // where the surface lies in the program's memory
        width: 0,
        height: 0,
        shown: null,  // the surface as last painted
        frameRequested: false,
        wake: null,  // ends the current wait for a key
        audio: null,
        toneEnds: 0,
        firstPicture: 0,

        // The screen palette, in the order of the colour indices.
        palette: [
            [0, 0, 0],
            [0, 0, 170],
            [0, 170, 0],
            [0, 170, 170],
            [170, 0, 0],
            [170, 0, 170],
            [170, 85, 0],
            [170, 170, 170],
            [85, 85, 85],
            [85, 85, 255],
            [85, 255, 85],
            [85, 255, 255],
            [255, 85, 85],
            [255, 85, 255],
            [255, 255, 85],
            [255, 255, 255],
        ],

        // Paints the rows that differ from the last picture, once per animation frame.
        paint: function() {
            WhirlPage.frameRequested = false;
            if (!WhirlPage.pixels) return;
            var width = WhirlPage.width, height = WhirlPage.height;
            var surface = HEAPU8.subarray(WhirlPage.pixels, WhirlPage.pixels + width * height);
            var shown = WhirlPage.shown;
            // Compared four pixels at a time where the surface lies on a word boundary; the
            // rectangle that holds every change is painted.
            var unit = WhirlPage.pixels % 4 === 0 && width % 4 === 0 ? 4 : 1;
            var now = unit === 4 ? new Uint32Array(HEAPU8.buffer, WhirlPage.pixels, width * height / 4) : surface;
            var before = unit === 4 ? new Uint32Array(shown.buffer) : shown;
            var rowLength = width / unit;
            var top = -1, bottom = -1, left = rowLength, right = -1;
            for (var y = 0; y < height; ++y) {
                var start = y * rowLength, i = start, end = start + rowLength;
                while (i < end && now[i] === before[i]) ++i;
                if (i === end) continue;
                var j = end - 1;
                while (now[j] === before[j]) --j;
                if (top < 0) top = y;
                bottom = y;
                left = Math.min(left, i - start);
                right = Math.max(right, j - start);
            }
            if (top < 0) return;
            var x0 = left * unit, x1 = (right + 1) * unit;
            var words = WhirlPage.image.words, colours = WhirlPage.colours;
            for (var row = top; row <= bottom; ++row) {
                for (var k = row * width + x0, stop = row * width + x1; k < stop; ++k)
                    words[k] = colours[surface[k] & 15];
                shown.set(surface.subarray(row * width + x0, row * width + x1), row * width + x0);
            }
            WhirlPage.context.putImageData(WhirlPage.image.data, 0, 0, x0, top, x1 - x0, bottom - top + 1);
            if (!WhirlPage.firstPicture) {
                WhirlPage.firstPicture = performance.now();
                Module['firstPicture'] = WhirlPage.firstPicture;
            }
        },

        // The largest whole factor, in the screen's own pixels, at which the canvas fits its stage.
        scale: function() {
            var canvas = WhirlPage.canvas;
            if (!canvas) return;
            var stage = document.fullscreenElement || document.getElementById('stage') || canvas.parentNode;
            var ratio = window.devicePixelRatio || 1;
            var room = stage === document.fullscreenElement ? [stage.clientWidth, stage.clientHeight] :
                                                              [window.innerWidth, window.innerHeight - 96];
            var factor =
                Math.max(1, Math.floor(Math.min(room[0] * ratio / canvas.width, room[1] * ratio / canvas.height)));
            canvas.style.width = (canvas.width * factor / ratio) + 'px';
            canvas.style.height = (canvas.height * factor / ratio) + 'px';
        },
    },

    whirl_page_open__deps: ['$WhirlPage'],
    whirl_page_open: function(pixels, width, height) {
        var canvas = document.getElementById('screen');
        var context = canvas && canvas.getContext('2d', {alpha: false});
        if (!context) return 0;
        canvas.width = width;
        canvas.height = height;
        var image = context.createImageData(width, height);
        var colours = new Uint32Array(16);
        var bytes = new Uint8Array(colours.buffer);
        WhirlPage.palette.forEach(function(rgb, index) { bytes.set([rgb[0], rgb[1], rgb[2], 255], index * 4); });
        WhirlPage.canvas = canvas;
        WhirlPage.context = context;
        WhirlPage.image = {data: image, words: new Uint32Array(image.data.buffer)};
        WhirlPage.colours = colours;
        WhirlPage.width = width;
        WhirlPage.height = height;
        WhirlPage.pixels = pixels;
        // Everything differs from this, so the first picture is painted whole.
        WhirlPage.shown = new Uint8Array(width * height).fill(255);
        context.fillStyle = '#000';
        context.fillRect(0, 0, width, height);
        if (!WhirlPage.listening) {
            WhirlPage.listening = true;
            window.addEventListener('resize', WhirlPage.scale);
            document.addEventListener('fullscreenchange', WhirlPage.scale);
        }
        WhirlPage.scale();
        return 1;
    },

    whirl_page_close__deps: ['$WhirlPage'],
    whirl_page_close: function() {
        WhirlPage.pixels = 0;
        if (WhirlPage.context) {
            WhirlPage.context.fillStyle = '#000';
            WhirlPage.context.fillRect(0, 0, WhirlPage.width, WhirlPage.height);
        }
    },

    whirl_page_surface_changed__deps: ['$WhirlPage'],
    whirl_page_surface_changed: function() {
        if (WhirlPage.frameRequested || !WhirlPage.pixels) return;
        WhirlPage.frameRequested = true;
        requestAnimationFrame(WhirlPage.paint);
    },

    whirl_page_wait_for_key__deps: ['$WhirlPage', '$Asyncify'],
    whirl_page_wait_for_key: function(milliseconds) {
        return Asyncify.handleSleep(function(wakeUp) {
            var timer = setTimeout(function() { WhirlPage.wake(); }, milliseconds);
            WhirlPage.wake = function() {
                clearTimeout(timer);
                WhirlPage.wake = null;
                wakeUp();
            };
        });
    },

    // Called from the keydown handler, inside the program's own code: the wait ends once the
    // handler has returned.
    whirl_page_key_typed__deps: ['$WhirlPage'],
    whirl_page_key_typed: function() {
        var wake = WhirlPage.wake;
        if (wake)
            Promise.resolve().then(function() {
                if (WhirlPage.wake === wake) wake();
            });
    },

    // About 800 Hz for 0.2 s; a bell while a tone still sounds adds nothing.
    whirl_page_bell__deps: ['$WhirlPage'],
    whirl_page_bell: function() {
        var Context = window.AudioContext || window.webkitAudioContext;
        if (!Context) return;
        try {
            if (!WhirlPage.audio) WhirlPage.audio = new Context();
            var audio = WhirlPage.audio;
            if (audio.state === 'suspended') audio.resume();
            if (audio.currentTime < WhirlPage.toneEnds) return;
            var tone = audio.createOscillator();
            var volume = audio.createGain();
            tone.type = 'square';
            tone.frequency.value = 800;
            volume.gain.value = 0.1;
            tone.connect(volume);
            volume.connect(audio.destination);
            WhirlPage.toneEnds = audio.currentTime + 0.2;
            tone.start();
            tone.stop(WhirlPage.toneEnds);
        } catch (e) {
            // No sound on this page: the bell stays silent.
        }
    },

    whirl_page_toggle_full_screen__deps: ['$WhirlPage'],
    whirl_page_toggle_full_screen: function() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(function() {});
            return;
        }
        var stage = document.getElementById('stage') || WhirlPage.canvas;
        if (stage && stage.requestFullscreen) stage.requestFullscreen().catch(function() {});
    },

    // Shows the ending and sleeps until the button asks for a fresh run.
    whirl_page_wait_for_restart__deps: ['$Asyncify'],
    whirl_page_wait_for_restart: function() {
        return Asyncify.handleSleep(function(wakeUp) {
            var ended = document.getElementById('ended');
            var again = document.getElementById('again');
            if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
            ended.hidden = false;
            again.focus();
            again.onclick = function() {
                again.onclick = null;
                ended.hidden = true;
                again.blur();
                wakeUp();
            };
        });
    },
});
