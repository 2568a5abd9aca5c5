-- The sprite benchmark's peer scene: N rotated, alpha-blended 32x32 sprites moving over a 1920x1080
-- window, one love.graphics.draw each, presented every frame. Prints "<sprites drawn> <seconds>" after
-- about three seconds of frames (the first ten frames are not timed).
function love.run()
  local n = tonumber(arg[2]) or 1000
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y) return x / 31, y / 31, 0.5, 1 end)
  local image = love.graphics.newImage(data)
  local xs, ys, vx, vy, rs = {}, {}, {}, {}, {}
  for i = 1, n do
    xs[i], ys[i] = (i * 37) % 1920, (i * 53) % 1080
    vx[i], vy[i], rs[i] = (i % 7) - 3, (i % 5) - 2, i * 0.1
  end
  local frames, start = 0, nil
  return function()
    love.event.pump()
    for i = 1, n do
      xs[i], ys[i], rs[i] = (xs[i] + vx[i]) % 1920, (ys[i] + vy[i]) % 1080, rs[i] + 0.01
    end
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setColor(1, 1, 1, 0.75)
    for i = 1, n do love.graphics.draw(image, xs[i], ys[i], rs[i], 1, 1, 16, 16) end
    love.graphics.present()
    frames = frames + 1
    if frames == 10 then start = love.timer.getTime() end
    if start and love.timer.getTime() - start >= 3 then
      io.write(string.format("%d %f\n", (frames - 10) * n, love.timer.getTime() - start))
      io.flush()
      return 0
    end
  end
end
