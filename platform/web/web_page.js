// The page's side of the browser binding (platform/web_page.cpp): painting and fitting the
// canvas, the touch bar and the detail field, the picture and the clip, the bell, full screen,
// and the waits that hand the page's thread back to the browser (and hold it while hidden).
// The page (programs/web/index.html) provides #screen, #stage, #keys, #bar and its buttons,
// #detail, #note, #ended, #ending and #again; html.touch marks a touch screen.

mergeInto(LibraryManager.library, {
    $WhirlPage: {
        canvas: null,
        context: null,
        image: null,    // the canvas's picture, a view of the program's memory
        backing: null,  // the canvas's size: {width, height}
        canvasDrawn: false,  // pictures were put on the canvas since it was last black
        whole: false,   // the canvas was cleared: the next picture is put whole
        pixels: 0,      // where the surface lies in the program's memory
        width: 0,
        height: 0,
        frameRequested: false,
        wake: null,  // ends the current wait for a key
        audio: null,
        toneEnds: 0,
        firstPicture: 0,
        steps: 0,       // program steps run (each one a sleep), for the tests
        frames: 0,      // frames completed in this run
        sinceLink: 0,   // of which after the latest link
        pictureWanted: false,
        pictures: 0,  // taken so far
        // Made to be shared, where one-pixel lines at 640 x 480 look thin: each pixel a 2 x 2
        // block, the file of whirl-capture --png --scale 2.
        pictureScale: 2,
        waiting: false,  // the program waits for a key
        link: '',        // what the Link button copies
        recorder: null,
        editing: false,  // the program edits the detail line
        paused: false,   // the Pause control holds the program's steps
        held: null,      // ends the step held by a pause or a hidden page
        wakeLock: null,  // the request that keeps the screen on in full screen
        gamepadPressed: [],
        gamepadPolling: false,
        wholeScales: false,  // the link's setting: whole factors of device pixels only

        // Puts on the canvas what the program's scaler drew where the screen noted drawing, once
        // per animation frame.
        paint: function() {
            WhirlPage.frameRequested = false;
            if (!WhirlPage.pixels) return;
            var size = WhirlPage.backing;
            var at = _whirl_page_draw(size.width, size.height, WhirlPage.whole ? 1 : 0);
            WhirlPage.whole = false;
            if (!at) {
                // All black: the cleared canvas already shows it.
                WhirlPage.noteFirstPicture();
                return;
            }
            var fields = at >> 2;
            var pixels = HEAPU32[fields];
            var image = WhirlPage.image;
            // A view of the program's memory, made again when the memory grows or the image moves.
            if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels ||
                image.width !== size.width || image.height !== size.height)
                WhirlPage.image = image = new ImageData(
                    new Uint8ClampedArray(HEAPU8.buffer, pixels, size.width * size.height * 4), size.width, size.height);
            for (var box = 0, count = HEAP32[fields + 1]; box < count; ++box) {
                var at = fields + 2 + 4 * box;
                WhirlPage.context.putImageData(image, 0, 0, HEAP32[at], HEAP32[at + 1], HEAP32[at + 2], HEAP32[at + 3]);
            }
            WhirlPage.canvasDrawn = true;
            WhirlPage.noteFirstPicture();
        },

        clearCanvas: function() {
            if (!WhirlPage.context) return;
            WhirlPage.context.fillStyle = '#000';
            WhirlPage.context.fillRect(0, 0, WhirlPage.canvas.width, WhirlPage.canvas.height);
            WhirlPage.canvasDrawn = false;
        },

        noteFirstPicture: function() {
            if (WhirlPage.firstPicture) return;
            WhirlPage.firstPicture = performance.now();
            Module['firstPicture'] = WhirlPage.firstPicture;
        },

        // The whole picture inside the visual viewport with the lines below it, never scrolled,
        // placed in device pixels as every binding places it (platform/host/picture_fit.h): a
        // 640 x 480 canvas at the largest whole factor of device pixels that fits; or a canvas of
        // the largest 4:3 picture that fits, in device pixels, which the scaler fills, where even
        // one does not fit, or where the whole factor would leave the picture under three
        // quarters of the width it could have (unless the link keeps whole scales).
        fit: function() {
            var canvas = WhirlPage.canvas || document.getElementById('screen');
            var stage = document.getElementById('stage');
            if (!canvas || !stage) return;
            var ratio = window.devicePixelRatio || 1;
            var full = document.fullscreenElement;
            var roomWidth, roomHeight;
            if (full) {
                roomWidth = full.clientWidth;
                roomHeight = full.clientHeight;
            } else {
                var view = window.visualViewport;
                roomWidth = view ? view.width : window.innerWidth;
                roomHeight = view ? view.height : window.innerHeight;
                // A touch screen on its side has the controls beside the picture (index.html).
                var controls = document.getElementById('controls');
                if (controls && document.documentElement.classList.contains('touch') &&
                    matchMedia('(orientation: landscape)').matches) {
                    roomWidth -= controls.getBoundingClientRect().width;
                } else {
                    for (var child = stage.nextElementSibling; child; child = child.nextElementSibling) {
                        var style = getComputedStyle(child);
                        if (style.display === 'none' || child.tagName === 'SCRIPT') continue;
                        roomHeight -= child.getBoundingClientRect().height + parseFloat(style.marginTop) +
                                      parseFloat(style.marginBottom);
                    }
                }
            }
            var across = Math.max(1, Math.floor(roomWidth * ratio + 0.01));
            var down = Math.max(1, Math.floor(roomHeight * ratio + 0.01));
            var factor = Math.min(Math.floor(across / 640), Math.floor(down / 480));
            var largest;
            if (across * 480 <= down * 640)
                largest = {width: across, height: Math.max(1, Math.floor(across * 480 / 640))};
            else
                largest = {width: Math.max(1, Math.floor(down * 640 / 480)), height: down};
            var filled = factor < 1 || (!WhirlPage.wholeScales && 640 * factor * 4 < largest.width * 3);
            var width = filled ? largest.width : 640 * factor, height = filled ? largest.height : 480 * factor;
            var backing = filled ? largest : {width: 640, height: 480};
            if (canvas.width !== backing.width || canvas.height !== backing.height) {
                // Cleared by the new size: an opaque canvas is black again.
                canvas.width = backing.width;
                canvas.height = backing.height;
                WhirlPage.canvasDrawn = false;
                // Painted whole again at the next animation frame.
                WhirlPage.whole = true;
            }
            WhirlPage.backing = backing;
            // Whole device pixels from the edges, so that the picture's pixels stay sharp.
            canvas.style.width = (width / ratio) + 'px';
            canvas.style.height = (height / ratio) + 'px';
            canvas.style.marginLeft = (Math.floor((across - width) / 2) / ratio) + 'px';
            canvas.style.marginTop = (Math.floor((down - height) / 2) / ratio) + 'px';
            WhirlPage.repaint();
        },

        repaint: function() {
            if (!WhirlPage.pixels || WhirlPage.frameRequested) return;
            WhirlPage.frameRequested = true;
            requestAnimationFrame(WhirlPage.paint);
        },

        // A key press as the keyboard would give it, through the same translation.
        press: function(key, code) {
            window.dispatchEvent(new KeyboardEvent('keydown', {key: key, code: code || key, bubbles: true, cancelable: true}));
        },

        note: function(text) {
            var note = document.getElementById('note');
            // Unchanged, the page is left as laid out (the first picture's fit would lay it out again).
            if (!note || note.textContent === text) return;
            note.textContent = text;
            note.hidden = !text;
        },

        toggleFullScreen: function() {
            if (document.fullscreenElement) {
                document.exitFullscreen().catch(function() {});
                return;
            }
            var stage = document.getElementById('stage') || WhirlPage.canvas;
            if (stage && stage.requestFullscreen) stage.requestFullscreen().catch(function() {});
        },

        // Paused, the program's steps stop as on a hidden page; Play goes on from where it was.
        setPaused: function(paused) {
            WhirlPage.paused = paused;
            Module['paused'] = paused;  // for the tests
            var button = document.getElementById('pause');
            if (button) {
                button.textContent = paused ? 'Play' : 'Pause';
                button.setAttribute('aria-pressed', paused ? 'true' : 'false');
            }
            WhirlPage.releaseHeldStep();
            WhirlPage.keepAwake();
        },

        releaseHeldStep: function() {
            if (WhirlPage.held && !WhirlPage.paused && !document.hidden) WhirlPage.held();
        },

        // The screen stays on while the animation runs in full screen; a hidden page loses the
        // lock by itself, so it is asked for again when the page is shown.
        keepAwake: function() {
            var wanted = !!document.fullscreenElement && !WhirlPage.paused && !document.hidden && !!WhirlPage.pixels;
            if (wanted === !!WhirlPage.wakeLock || (wanted && !navigator.wakeLock)) return;
            var request = WhirlPage.wakeLock;
            if (!wanted) {
                WhirlPage.wakeLock = null;
                request.then(function(lock) { if (lock) lock.release().catch(function() {}); });
                return;
            }
            request = WhirlPage.wakeLock = navigator.wakeLock.request('screen').catch(function() { return null; });
            request.then(function(lock) {
                if (!lock) {
                    if (WhirlPage.wakeLock === request) WhirlPage.wakeLock = null;
                    return;
                }
                lock.addEventListener('release', function() {
                    if (WhirlPage.wakeLock === request) WhirlPage.wakeLock = null;
                });
            });
        },

        // The standard mapping: A Enter, X Space, Y Tab, Start full screen, B Backspace at the prompt.
        pollGamepads: function() {
            var pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter(Boolean) : [];
            if (!pads.length) {
                WhirlPage.gamepadPolling = false;
                return;
            }
            document.documentElement.classList.add('gamepad');
            pads.forEach(function(pad) {
                var before = WhirlPage.gamepadPressed[pad.index] || [];
                var now = pad.buttons.map(function(button) { return !!(button && button.pressed); });
                var pressedNow = function(i) { return now[i] && !before[i]; };
                if (pressedNow(0)) WhirlPage.press('Enter');
                if (pressedNow(1) && WhirlPage.editing) WhirlPage.press('Backspace');
                if (pressedNow(2)) {
                    WhirlPage.showField(true);
                    WhirlPage.press(' ', 'Space');
                }
                if (pressedNow(3)) WhirlPage.press('Tab');
                if (pressedNow(9)) WhirlPage.toggleFullScreen();
                WhirlPage.gamepadPressed[pad.index] = now;
            });
            requestAnimationFrame(WhirlPage.pollGamepads);
        },

        startGamepads: function() {
            if (WhirlPage.gamepadPolling) return;
            WhirlPage.gamepadPolling = true;
            requestAnimationFrame(WhirlPage.pollGamepads);
        },

        showField: function(shown) {
            var field = document.getElementById('detail');
            if (!field || !document.documentElement.classList.contains('touch')) return;
            if (field.hidden === !shown) return;
            field.hidden = !shown;
            if (shown) field.focus({preventScroll: true});
            else field.blur();
        },

        // The picture as whirl-capture would write it, by the same PNG writer (whirl-png.js,
        // loaded at the first use), offered as a download.
        takePicture: function() {
            WhirlPage.pictureWanted = false;
            var surface = HEAPU8.slice(WhirlPage.pixels, WhirlPage.pixels + WhirlPage.width * WhirlPage.height);
            var taken = {frames: WhirlPage.frames, framesSinceLink: WhirlPage.sinceLink, link: WhirlPage.link};
            WhirlPage.pngWriter().then(function(writer) {
                writer.HEAPU8.set(surface, writer._whirl_png_surface());
                var size = writer._whirl_png_encode(WhirlPage.pictureScale);
                if (size <= 0) throw new Error('the PNG writer failed');
                var at = writer._whirl_png_bytes();
                var name = 'whirl-frame-' + taken.framesSinceLink + '.png';
                WhirlPage.share(new Blob([writer.HEAPU8.slice(at, at + size)], {type: 'image/png'}), name);
                taken.name = name;
                taken.number = ++WhirlPage.pictures;
                Module['lastPicture'] = taken;
            }).catch(function(error) { WhirlPage.note('No picture: ' + (error && error.message || error)); });
        },

        pngWriter: function() {
            if (!WhirlPage.pngLoading) {
                WhirlPage.pngLoading = new Promise(function(loaded, failed) {
                    var script = document.createElement('script');
                    script.src = 'whirl-png.js';
                    script.onload = function() { window.WhirlPng().then(loaded, failed); };
                    script.onerror = function() {
                        WhirlPage.pngLoading = null;
                        failed(new Error('whirl-png.js cannot be loaded'));
                    };
                    document.head.appendChild(script);
                });
            }
            return WhirlPage.pngLoading;
        },

        // A device with a share sheet (a phone's) offers the file there; without one, or where
        // it cannot take the file, it is downloaded. Closing the sheet is the user's choice.
        share: function(blob, name) {
            var file = window.File ? new File([blob], name, {type: blob.type}) : null;
            if (file && navigator.share && navigator.canShare && navigator.canShare({files: [file]})) {
                navigator.share({files: [file]}).catch(function(error) {
                    if (!error || error.name !== 'AbortError') WhirlPage.download(blob, name);
                });
                return;
            }
            WhirlPage.download(blob, name);
        },

        download: function(blob, name) {
            var link = document.createElement('a');
            link.href = URL.createObjectURL(blob);
            link.download = name;
            document.body.appendChild(link);
            link.click();
            link.remove();
            setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
        },

        // Up to 30 s of the canvas as WebM; the button stops it sooner.
        toggleClip: function() {
            var button = document.getElementById('clip');
            if (WhirlPage.recorder) {
                WhirlPage.recorder.stop();
                return;
            }
            if (!window.MediaRecorder || !WhirlPage.canvas.captureStream) {
                WhirlPage.note('This browser cannot record the canvas.');
                return;
            }
            var type = ['video/webm;codecs=vp9', 'video/webm;codecs=vp8', 'video/webm'].find(function(t) {
                return MediaRecorder.isTypeSupported(t);
            });
            if (!type) {
                WhirlPage.note('This browser cannot record WebM.');
                return;
            }
            // Frames at a steady 30 a second, also while the picture stands still: the browser
            // takes a frame only from a canvas drawn on since, so one pixel is drawn again as it is.
            var stream = WhirlPage.canvas.captureStream(0);
            var track = stream.getVideoTracks()[0];
            var ticks = setInterval(function() {
                WhirlPage.context.drawImage(WhirlPage.canvas, 0, 0, 1, 1, 0, 0, 1, 1);
                track.requestFrame();
            }, 1000 / 30);
            var recorder = new MediaRecorder(stream, {mimeType: type});
            var parts = [];
            var limit = setTimeout(function() { recorder.stop(); }, 30000);
            recorder.ondataavailable = function(event) { if (event.data.size) parts.push(event.data); };
            var started = 0;
            recorder.onstart = function() { started = performance.now(); };
            recorder.onstop = function() {
                clearTimeout(limit);
                clearInterval(ticks);
                track.stop();
                WhirlPage.recorder = null;
                button.textContent = 'Clip';
                var milliseconds = performance.now() - started;
                new Blob(parts).arrayBuffer().then(function(bytes) {
                    var clip = WhirlPage.withDuration(new Uint8Array(bytes), milliseconds);
                    WhirlPage.share(new Blob([clip], {type: 'video/webm'}), 'whirl.webm');
                });
            };
            WhirlPage.recorder = recorder;
            recorder.start(1000);
            button.textContent = 'Stop clip';
        },

        // The recorder writes no duration, since it does not know it while it writes: without
        // one many players cannot seek the clip and some sites refuse it. It goes into the
        // segment's Info element; the recorder's segment has an unknown size and no index, so
        // nothing else moves. Anything unexpected leaves the clip as it was.
        withDuration: function(bytes, milliseconds) {
            var at = 0;
            // A variable-length number: its length, its value (null: unknown), its first byte's marker kept or not.
            var number = function(keepMarker) {
                var first = bytes[at], length = 1;
                while (length <= 8 && !(first & (0x100 >> length))) ++length;
                if (length > 8 || at + length > bytes.length) throw new Error('not EBML');
                var value = keepMarker ? first : first & (0xFF >> length), unknown = value === (0xFF >> length);
                for (var i = 1; i < length; ++i) {
                    value = value * 256 + bytes[at + i];
                    if (bytes[at + i] !== 0xFF) unknown = false;
                }
                at += length;
                return keepMarker || !unknown ? value : null;
            };
            var element = function() {
                var start = at, id = number(true), size = number(false);
                return {start: start, id: id, data: at, end: size === null ? bytes.length : at + size};
            };
            try {
                var header = element();
                if (header.id !== 0x1A45DFA3) return bytes;
                at = header.end;
                var segment = element();
                if (segment.id !== 0x18538067) return bytes;
                var info = null;
                while (at < segment.end && !info) {
                    var child = element();
                    if (child.id === 0x1549A966) info = child;
                    else if (child.id === 0x1F43B675) return bytes;  // a cluster before any Info
                    else at = child.end;
                }
                if (!info || info.end > bytes.length) return bytes;
                var scale = 1000000;  // nanoseconds a tick
                for (at = info.data; at < info.end;) {
                    var field = element();
                    if (field.id === 0x4489) return bytes;  // it has one
                    if (field.id === 0x2AD7B1) {
                        scale = 0;
                        for (var i = field.data; i < field.end; ++i) scale = scale * 256 + bytes[i];
                    }
                    at = field.end;
                }
                if (!scale) return bytes;
                var duration = new Uint8Array(11);
                duration.set([0x44, 0x89, 0x88]);
                new DataView(duration.buffer).setFloat64(3, milliseconds * 1e6 / scale);
                var size = info.end - info.data + duration.length;
                var head = new Uint8Array([0x15, 0x49, 0xA9, 0x66, 0x01, 0, 0, 0, 0, 0, 0, 0]);
                for (var k = 11, rest = size; k > 4; --k, rest = Math.floor(rest / 256)) head[k] = rest % 256;
                var out = new Uint8Array(bytes.length + head.length + duration.length - (info.data - info.start));
                out.set(bytes.subarray(0, info.start), 0);
                out.set(head, info.start);
                out.set(bytes.subarray(info.data, info.end), info.start + head.length);
                out.set(duration, info.start + head.length + (info.end - info.data));
                out.set(bytes.subarray(info.end), info.start + head.length + (info.end - info.data) + duration.length);
                return out;
            } catch (error) {
                return bytes;
            }
        },

        copyLink: function() {
            if (WhirlPage.link === '#') {
                WhirlPage.note('This run has had too many commands for a link.');
                return;
            }
            var link = location.origin + location.pathname + WhirlPage.link;
            Module['lastLink'] = link;
            var copy = function() {
                var copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(link) :
                                                                                    Promise.reject();
                copied.then(function() { WhirlPage.note('Link copied: ' + link); },
                            function() { WhirlPage.note('Link: ' + link); });
            };
            if (!navigator.share) {
                copy();
                return;
            }
            navigator.share({url: link}).then(function() { WhirlPage.note('Link: ' + link); }, function(error) {
                if (error && error.name === 'AbortError') WhirlPage.note('Link: ' + link);
                else copy();
            });
        },

        // The page's controls, once: the picture as Enter by touch, the bar's buttons, the
        // detail field as the way in for a phone's keyboard, and every change of the room.
        listen: function() {
            if (WhirlPage.listening) return;
            WhirlPage.listening = true;
            var on = function(id, what) {
                var element = document.getElementById(id);
                if (element) element.addEventListener('click', what);
            };
            on('key-enter', function() { WhirlPage.press('Enter'); });
            on('key-space', function() {
                WhirlPage.showField(true);  // inside the tap, where the phone's keyboard may open
                WhirlPage.press(' ', 'Space');
            });
            on('key-tab', function() { WhirlPage.press('Tab'); });
            on('key-esc', function() { WhirlPage.press('Escape'); });
            on('full-screen', WhirlPage.toggleFullScreen);
            on('link', WhirlPage.copyLink);
            on('picture', function() { WhirlPage.requestPicture(); });
            on('clip', WhirlPage.toggleClip);
            on('pause', function() { WhirlPage.setPaused(!WhirlPage.paused); });
            // Pause and Play from the keyboard too, on keys that mean nothing to the program.
            window.addEventListener('keydown', function(event) {
                document.documentElement.classList.add('keyboard');
                var plain = !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
                if ((event.key === 'F3' && plain) || event.key === 'MediaPlayPause') {
                    event.preventDefault();
                    event.stopImmediatePropagation();
                    if (!event.repeat) WhirlPage.setPaused(!WhirlPage.paused);
                }
            }, true);
            document.addEventListener('visibilitychange', function() {
                WhirlPage.releaseHeldStep();
                WhirlPage.keepAwake();
            });
            document.addEventListener('fullscreenchange', WhirlPage.keepAwake);
            window.addEventListener('gamepadconnected', WhirlPage.startGamepads);
            if (navigator.getGamepads && Array.from(navigator.getGamepads()).some(Boolean)) WhirlPage.startGamepads();
            WhirlPage.canvas.addEventListener('pointerup', function(event) {
                if (event.pointerType !== 'mouse') WhirlPage.press('Enter');
            });
            var field = document.getElementById('detail');
            if (field) WhirlPage.listenToField(field);
            window.addEventListener('resize', WhirlPage.fit);
            if (window.visualViewport) window.visualViewport.addEventListener('resize', WhirlPage.fit);
            document.addEventListener('fullscreenchange', WhirlPage.fit);
            window.addEventListener('orientationchange', WhirlPage.fit);
            var watchRatio = function() {
                var query = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
                query.addEventListener('change', function() {
                    watchRatio();
                    WhirlPage.fit();
                }, {once: true});
            };
            watchRatio();
            if (window.ResizeObserver) {
                var observer = new ResizeObserver(function() { WhirlPage.fit(); });
                for (var child = document.getElementById('stage').nextElementSibling; child;
                     child = child.nextElementSibling)
                    observer.observe(child);
            }
        },

        // Whatever the device's keyboard types goes to the program's line editor as key presses,
        // in the order typed, however it arrives: a key press by the window's keydown (the
        // program takes it, so nothing follows it); an edit of the field's text as the presses it
        // stands for, cancelled; an edit that cannot be cancelled (a composition) read from the
        // field once done. The field keeps no text: the editor holds the line.
        listenToField: function(field) {
            var type = function(text) {
                for (var c of text) {
                    if (c === '\n' || c === '\r') WhirlPage.press('Enter');
                    else WhirlPage.press(c, '');
                }
            };
            var keys = {
                insertLineBreak: 'Enter',
                insertParagraph: 'Enter',
                deleteContentBackward: 'Backspace',
                deleteContentForward: 'Delete',
            };
            field.addEventListener('beforeinput', function(event) {
                if (!event.cancelable || event.isComposing) return;
                event.preventDefault();
                var key = keys[event.inputType];
                if (key) WhirlPage.press(key);
                else if (event.inputType.startsWith('insert'))
                    type(event.data || (event.dataTransfer ? event.dataTransfer.getData('text/plain') : ''));
            });
            var takeText = function(event) {
                if (event.isComposing || !field.value) return;
                var text = field.value;
                field.value = '';
                type(text);
            };
            field.addEventListener('input', takeText);
            field.addEventListener('compositionend', takeText);
        },

        requestPicture: function() {
            if (!WhirlPage.pixels) return;
            // At a wait the picture stands; otherwise it is taken at the next frame end, whole.
            if (WhirlPage.waiting) WhirlPage.takePicture();
            else WhirlPage.pictureWanted = true;
        },
    },

    whirl_page_open__deps: ['$WhirlPage'],
    whirl_page_open: function(pixels, width, height) {
        var canvas = document.getElementById('screen');
        var context = canvas && canvas.getContext('2d', {alpha: false});
        if (!context) return 0;
        WhirlPage.canvas = canvas;
        WhirlPage.context = context;
        WhirlPage.width = width;
        WhirlPage.height = height;
        WhirlPage.pixels = pixels;
        WhirlPage.whole = true;
        WhirlPage.frames = 0;
        WhirlPage.sinceLink = 0;
        // Where the system asks for less motion, the first picture stands until Play.
        var still = window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches;
        if (still || WhirlPage.paused) WhirlPage.setPaused(true);
        // The buttons, the field and the resizes are taken from the program's first step on:
        // setting them up here would delay the first picture.
        if (!WhirlPage.listening) setTimeout(WhirlPage.listen);
        WhirlPage.fit();
        // Black for the new surface; clearing a canvas that is black already would only make
        // the first picture wait for its memory twice.
        if (WhirlPage.canvasDrawn) WhirlPage.clearCanvas();
        return 1;
    },

    whirl_page_close__deps: ['$WhirlPage'],
    whirl_page_close: function() {
        WhirlPage.pixels = 0;
        WhirlPage.clearCanvas();
        if (WhirlPage.recorder) WhirlPage.recorder.stop();
        WhirlPage.editing = false;
        WhirlPage.showField(false);
        WhirlPage.keepAwake();
    },

    whirl_page_surface_changed__deps: ['$WhirlPage'],
    whirl_page_surface_changed: function() {
        // The first picture as soon as it is drawn; the others at the browser's animation frames.
        if (!WhirlPage.firstPicture && WhirlPage.pixels) WhirlPage.paint();
        else WhirlPage.repaint();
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
    whirl_page_toggle_full_screen: function() { WhirlPage.toggleFullScreen(); },

    whirl_page_request_picture__deps: ['$WhirlPage'],
    whirl_page_request_picture: function() { WhirlPage.requestPicture(); },

    // One program step: a sleep of the given time, and for as long as the page is hidden or
    // paused. Returns 1 when it was held, so that pacing starts afresh from now.
    whirl_page_sleep__deps: ['$WhirlPage', '$Asyncify'],
    whirl_page_sleep: function(milliseconds) {
        return Asyncify.handleSleep(function(wakeUp) {
            Module['programSteps'] = ++WhirlPage.steps;
            setTimeout(function() {
                if (!document.hidden && !WhirlPage.paused) {
                    wakeUp(0);
                    return;
                }
                WhirlPage.held = function() {
                    WhirlPage.held = null;
                    wakeUp(1);
                };
            }, milliseconds);
        });
    },

    whirl_page_waiting__deps: ['$WhirlPage'],
    whirl_page_waiting: function(waiting) {
        WhirlPage.waiting = !!waiting;
        Module['waiting'] = WhirlPage.waiting;  // for the tests
        if (waiting && WhirlPage.pictureWanted) WhirlPage.takePicture();
    },

    // The field stands from the first prompt until the line is accepted: hidden and shown again
    // at every key, it would close a phone's keyboard, and keys typed before the prompt would
    // leave it open for good.
    whirl_page_line_input__deps: ['$WhirlPage'],
    whirl_page_line_input: function(editing) {
        WhirlPage.editing = !!editing;
        WhirlPage.showField(!!editing);
    },

    whirl_page_frame_completed__deps: ['$WhirlPage'],
    whirl_page_frame_completed: function(frames, sinceLink) {
        WhirlPage.frames = frames;
        WhirlPage.sinceLink = sinceLink;
        Module['framesCompleted'] = frames;
        if (WhirlPage.pictureWanted) WhirlPage.takePicture();
    },

    whirl_page_fragment__deps: ['$WhirlPage'],
    whirl_page_fragment: function() { return allocateUTF8(location.hash.replace(/^#/, '')); },

    whirl_page_set_link__deps: ['$WhirlPage'],
    whirl_page_set_link: function(text) {
        WhirlPage.link = '#' + UTF8ToString(text);
        WhirlPage.sinceLink = 0;
        Module['link'] = WhirlPage.link;
    },

    whirl_page_note__deps: ['$WhirlPage'],
    whirl_page_note: function(text) { WhirlPage.note(UTF8ToString(text)); },

    whirl_page_whole_scales__deps: ['$WhirlPage'],
    whirl_page_whole_scales: function(whole) {
        if (WhirlPage.wholeScales === !!whole) return;
        WhirlPage.wholeScales = !!whole;
        if (WhirlPage.pixels) WhirlPage.fit();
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
