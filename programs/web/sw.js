// The page's service worker: the site's files from a cache of this very build, so that the page
// opens without the network. The build writes in its version (a hash of the files) and the list
// of files; a new build is a new cache, and the old one is removed once the new one is ready.
const cacheName = 'whirl-@VERSION@';
const files = [/* @FILES@ */];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(cacheName).then(cache => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
                    .then(names => Promise.all(names.filter(name => name.startsWith('whirl-') && name !== cacheName)
                                                 .map(name => caches.delete(name))))
                    .then(() => self.clients.claim()));
});

// The page's own files from the cache, the query (a reload's) ignored; anything else as usual.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(cacheName)
                      .then(cache => cache.match(request, {ignoreSearch: true}))
                      .then(hit => hit || fetch(request)));
});
