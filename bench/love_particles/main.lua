-- The particle benchmark's peer scene: one ParticleSystem of up to 100,000 particles over a 1920x1080
-- window, 1,000 emitted per step at random points of the window, each living 100 steps (a step is
-- 1/60 s) as a white disk of 64x64 fading from yellow to red and from opaque to clear, updated and drawn
-- every frame. Prints "<particles drawn> <seconds> <CPU seconds of all threads>" after about three
-- seconds of frames; timing starts once the system is full (the first 110 frames are not timed).
function love.run()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y)
    local dx, dy = x - 31.5, y - 31.5
    return 1, 1, 1, (dx * dx + dy * dy <= 900) and 1 or 0
  end)
  local image = love.graphics.newImage(data)
  local system = love.graphics.newParticleSystem(image, 100000)
  system:setParticleLifetime(100 / 60, 100 / 60)
  system:setSpeed(60, 180)
  system:setDirection(0)
  system:setSpread(2 * math.pi)
  system:setSizes(0.25)
  system:setColors(1, 1, 0, 1, 1, 0, 0, 0)
  system:setEmissionArea("uniform", 960, 540)
  system:setPosition(960, 540)
  local frames, start, cpuStart = 0, nil, nil
  return function()
    love.event.pump()
    system:emit(1000)
    system:update(1 / 60)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.draw(system)
    love.graphics.present()
    frames = frames + 1
    if frames == 110 then start, cpuStart = love.timer.getTime(), os.clock() end
    if start and love.timer.getTime() - start >= 3 then
      io.write(string.format("%d %f %f\n", (frames - 110) * system:getCount(), love.timer.getTime() - start,
                               os.clock() - cpuStart))
      io.flush()
      return 0
    end
  end
end
